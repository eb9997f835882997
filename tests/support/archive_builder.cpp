// A second, deliberately plain writer of the extent section for fixtures.
#include "tests/support/archive_builder.h"

#include "archive/md5.h"

namespace leafmark::test {

namespace {
// Appends v as four bytes, least significant first, so 0x01020304 is written as 04 03 02 01.
void PutU32(TBytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes in place, in the same order. at() throws std::out_of_range rather than
// growing the buffer when the field lies past the end.
void SetU32(TBytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
// Reads back what PutU32 writes, folding the bytes in from the highest address down.
std::uint32_t GetU32(const TBytes& in, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | in.at(at + i);
  return v;
}
}  // namespace

TBytes BytesOf(const std::string& text) { return TBytes(text.begin(), text.end()); }

TBytes TRawBook::Build() const {
  // start marks where the extent section begins. Both the digest and the length x are measured
  // from it, so Prefix never counts toward either.
  TBytes out = Prefix;
  const std::size_t start = out.size();
  // Entry 0 is the index, so its size heads the table and file k's size lands at position k.
  std::vector<std::int32_t> sizes{static_cast<std::int32_t>(Index.size())};
  out.insert(out.end(), Index.begin(), Index.end());
  for (const TBytes& file : Files) {
    out.insert(out.end(), file.begin(), file.end());
    sizes.push_back(static_cast<std::int32_t>(file.size()));
  }
  if (Digest) {
    TBytes digest = StoredDigest.value_or(TBytes{});
    if (!StoredDigest) {
      // With no StoredDigest, the MD5 covers the index and the files only, not the trailer that
      // follows them.
      const TMD5Digest md5 = MD5Buffer(out.data() + start, out.size() - start);
      digest.assign(md5.begin(), md5.end());
    }
    out.insert(out.end(), digest.begin(), digest.end());
  }
  // An overriding Sizes replaces the table, but N still counts the real entries, so the two can be
  // made to disagree.
  for (std::int32_t size : Sizes.value_or(sizes)) PutU32(out, static_cast<std::uint32_t>(size));
  PutU32(out, static_cast<std::uint32_t>(N.value_or(static_cast<std::int32_t>(sizes.size()))));
  out.push_back(Flag.value_or(Digest ? 1 : 0));
  // x counts from start through the check word, hence the 8 for x and check themselves. A 5-byte
  // index, one 3-byte file and no digest give 8 + 8 + 4 + 1 = 21 bytes so far, and x = 29.
  const std::uint32_t x = X.value_or(static_cast<std::uint32_t>(out.size() + 8 - start));
  PutU32(out, x);
  // Unless overridden, check is x XORed with a fixed constant.
  PutU32(out, Check.value_or(x ^ 0x12345678u));
  return out;
}

void AppendCertificateTable(TBytes& file, std::size_t tableSize) {
  // In the PE layout, 0x3C holds the offset of the PE signature. Adding 24 skips the signature and
  // the file header to reach the optional header, whose first word 0x10B marks PE32.
  const std::size_t optional = GetU32(file, 0x3C) + 24;
  const bool pe32 = (GetU32(file, optional) & 0xFFFF) == 0x10B;
  // The data directories start 96 bytes into a PE32 optional header and 112 bytes into a PE32+
  // one. Skipping four 8-byte entries reaches the security directory.
  const std::size_t entry = optional + (pe32 ? 96 : 112) + 8 * 4;
  while (file.size() % 8 != 0) file.push_back(0);
  const std::size_t offset = file.size();
  PutU32(file, static_cast<std::uint32_t>(tableSize));
  PutU32(file, 0x00020200);  // revision 2.0, PKCS #7 signed data
  file.resize(offset + tableSize, 0xC5);
  // The security entry holds a file offset rather than an address in memory.
  SetU32(file, entry, static_cast<std::uint32_t>(offset));
  SetU32(file, entry + 4, static_cast<std::uint32_t>(tableSize));
}

TRawBook MakeBook(const std::vector<std::pair<std::string, std::string>>& files, bool digest) {
  TRawBook book;
  book.Digest = digest;
  for (std::size_t k = 0; k < files.size(); ++k) {
    // Numbers start at 1 because 0 is the index: {{"a","x"},{"b","y"}} gives the index
    // "a=1\r\nb=2\r\n".
    book.Index += files[k].first + "=" + std::to_string(k + 1) + "\r\n";
    book.Files.push_back(BytesOf(files[k].second));
  }
  return book;
}

}  // namespace leafmark::test
