// A book signed after packing: the certificate table that signing appends ends the file, and
// the archive is found where the table begins; a security directory that does not describe
// such a table is no signature, and the file is read from its end as before.
#include "archive/certificate_table.h"

#include <gtest/gtest.h>

#include "archive/exe_ext_reader.h"
#include "archive/extent_layout.h"
#include "tests/runtime_loader/pe_writer.h"
#include "tests/support/archive_builder.h"

namespace leafmark {
namespace {

using test::TBytes;

// The security directory entry of the images TPeWriter builds.
std::size_t SecurityEntryOffset(bool is64) { return test::kOptionalOffset + (is64 ? 112 : 96) + 8 * kSecurityDirectoryIndex; }

// A packed book: a small PE image, then a two-file archive (with a digest).
TBytes PackedBook(bool is64) {
  test::TRawBook book = test::MakeBook({{"book.swf", "movie"}, {"pages/1.png", "picture"}}, true);
  book.Prefix = test::TPeWriter(is64).Build();
  return book.Build();
}

TBytes Signed(TBytes book, std::size_t tableSize = 24) {
  test::AppendCertificateTable(book, tableSize);
  return book;
}

std::string FirstEntry(const TBytes& bytes) {
  TMemoryStream stream(bytes);
  const TExtentLayout layout = ReadExtentLayout(stream);
  TMemoryStream entry;
  stream.SetPosition(layout.EntryOffset(1));
  entry.CopyFrom(stream, layout.Sizes[1]);
  VerifyExtentDigest(stream, layout);
  return entry.Text();
}

TEST(CertificateTableTest, SignedBooksAreReadWhateverPaddingSigningAdded) {
  for (const bool is64 : {false, true}) {
    // Archives of every length modulo 8: signing pads each with a different count of zeros.
    for (std::size_t extra = 0; extra < 8; ++extra) {
      TBytes unsigned_ = PackedBook(is64);
      unsigned_.insert(unsigned_.begin() + static_cast<std::ptrdiff_t>(test::TPeWriter(is64).Build().size()), extra, 0x90);
      const TBytes signed_ = Signed(unsigned_);
      SCOPED_TRACE(std::string(is64 ? "PE32+" : "PE32") + ", " + std::to_string(extra) + " extra bytes");
      EXPECT_EQ(FirstEntry(signed_), "movie");
      TMemoryStream stream(signed_);
      const TExtentLayout layout = ReadExtentLayout(stream);
      EXPECT_EQ(layout.SectionEnd, static_cast<std::int64_t>(unsigned_.size()));
      EXPECT_EQ(layout.FileSize, static_cast<std::int64_t>(signed_.size()));
      const auto table = FindCertificateTable(stream);
      ASSERT_TRUE(table);
      EXPECT_EQ(table->Offset + table->Size, static_cast<std::int64_t>(signed_.size()));
    }
  }
}

TEST(CertificateTableTest, DamagedSecurityDirectoriesAreReadAsUnsignedBooks) {
  struct TCase {
    const char* what;
    std::uint32_t offset;  // relative to the end of the file when negative
    std::uint32_t size;
  };
  for (const bool is64 : {false, true}) {
    const TBytes book = PackedBook(is64);
    const auto end = static_cast<std::uint32_t>(book.size());
    const TCase cases[] = {
        {"a table past the end", end - 8, 64},
        {"a table not at the end", 0x200, 16},
        {"a size of 0", end, 0},
        {"an offset inside the headers, ending the file", 0x40, end - 0x40},
        {"an offset of 0, ending the file", 0, end},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(is64 ? "PE32+: " : "PE32: ") + c.what);
      TBytes damaged = book;
      test::WriteU32(damaged, SecurityEntryOffset(is64), c.offset);
      test::WriteU32(damaged, SecurityEntryOffset(is64) + 4, c.size);
      TMemoryStream stream(damaged);
      EXPECT_FALSE(FindCertificateTable(stream));
      EXPECT_EQ(ExtentSectionEnd(stream), static_cast<std::int64_t>(damaged.size()));
      EXPECT_EQ(FirstEntry(damaged), "movie");
    }
  }
}

TEST(CertificateTableTest, TablesThatAreNoSignatureLeaveTheArchiveUnfound) {
  const TBytes signed_ = Signed(PackedBook(false));
  // The directory cleared, the table still there: the file's end holds no trailer.
  TBytes cleared = signed_;
  test::WriteU32(cleared, SecurityEntryOffset(false), 0);
  test::WriteU32(cleared, SecurityEntryOffset(false) + 4, 0);
  // Padding that is not zero is not signing's.
  TBytes unpadded = PackedBook(false);
  while (unpadded.size() % 8 != 7) unpadded.insert(unpadded.begin() + 0x200, 0x90);
  TBytes dirty = Signed(unpadded);
  dirty[unpadded.size()] = 1;
  for (const TBytes* bytes : {&cleared, &dirty}) {
    TMemoryStream stream(*bytes);
    EXPECT_THROW(ReadExtentLayout(stream), EExtentError);
  }
}

TEST(CertificateTableTest, FilesThatAreNoImagesHaveNoDirectory) {
  const TBytes notPe[] = {test::BytesOf(""), test::BytesOf("MZ"), test::MakeBook({{"a", "b"}}).Build()};
  for (const TBytes& bytes : notPe) {
    TMemoryStream stream(bytes);
    EXPECT_FALSE(ReadSecurityDirectory(stream));
  }
  // e_lfanew far past the end of the file.
  TBytes image = test::TPeWriter(true).Build();
  test::WriteU32(image, 0x3C, 0xFFFFFFF0u);
  TMemoryStream stream(image);
  EXPECT_FALSE(ReadSecurityDirectory(stream));
}

}  // namespace
}  // namespace leafmark
