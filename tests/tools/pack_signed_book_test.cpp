// Books signed after packing, with osslsigncode as a publisher signs them and a certificate
// made for the test: the packer's commands read them as they read unsigned books, the
// signature guards every byte of the archive, and a player signed before packing packs into
// a book that can be signed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "archive/entry_lookup.h"
#include "archive/extent_layout.h"
#include "tests/runtime_loader/pe_writer.h"
#include "tests/support/archive_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace leafmark {
namespace {

using test::FilesBelow;
namespace fs = std::filesystem;
using test::TBytes;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class PackSignedBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A self-signed RSA certificate, valid two days and with an unencrypted key (-nodes), both
    // signs the books and, as its own CA, verifies them.
    const test::TRun key = Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Leafmark-Test"
                               " -keyout " + tmp_.File("key.pem") + " -out " + tmp_.File("cert.pem"));
    ASSERT_EQ(key.ExitCode, 0) << key.Both();
    // The player is the plainest x86 image TPeWriter builds.
    test::WriteFileBytes(Player(), test::TPeWriter(false).Build());
    // Odd sizes, so that the archive does not end on the 8-byte boundary signing aligns to.
    AddFile("book.swf", "main movie, 23 bytes...");
    AddFile("ExeConfig.xml", "<config><caption>Signed</caption></config>");
    AddFile("pages/1.png", std::string(3001, 'p'));
    AddFile("pages/2.png", std::string(777, 'q'));
  }
  // 2>&1 sends the command's error output to its standard output.
  static test::TRun Run(const std::string& commandLine) { return test::RunProgram(commandLine + " 2>&1"); }
  static test::TRun Pack(const std::string& arguments) { return Run(std::string(LEAFMARK_PACK) + " " + arguments); }
  void AddFile(const std::string& name, const std::string& content) const {
    const fs::path path = fs::path(Dir()) / name;
    fs::create_directories(path.parent_path());
    test::WriteFileText(path.string(), content);
  }
  std::string Player() const { return tmp_.File("player.exe"); }
  std::string Dir() const { return tmp_.File("book"); }
  std::string Book() const { return tmp_.File("book.exe"); }
  // --digest is the default, so the books carry a digest for verify to check.
  void Create(const std::string& player, const std::string& extra = "--digest") const {
    const test::TRun run = Pack("create --player " + player + " --out " + Book() + " " + extra + " " + Dir());
    ASSERT_EQ(run.ExitCode, 0) << run.Both();
  }
  // Signs in into out (the same file is allowed: signed through a temporary).
  void Sign(const std::string& in, const std::string& out, const char* digest = "sha256") const {
    // A fresh temporary is signed into and then renamed over out, so in and out may name the same
    // file. The remove clears one left by an earlier call.
    const std::string signedName = tmp_.File("signing.tmp");
    fs::remove(signedName);
    const test::TRun run = Run("osslsigncode sign -certs " + tmp_.File("cert.pem") + " -key " + tmp_.File("key.pem") +
                               " -h " + digest + " -in " + in + " -out " + signedName);
    ASSERT_EQ(run.ExitCode, 0) << run.Both();
    fs::rename(signedName, out);
  }
  test::TRun SignatureCheck(const std::string& file) const {
    // The test certificate is given as the CA, so its self-signed chain verifies.
    return Run("osslsigncode verify -CAfile " + tmp_.File("cert.pem") + " -in " + file);
  }
  // Returns the folder on success. On failure it returns the program's output, and FilesBelow then
  // throws with that text as the path.
  std::string ExtractAll(const std::string& to) const {
    const test::TRun run = Pack("extract " + Book() + " --to " + tmp_.File(to));
    return run.ExitCode == 0 ? tmp_.File(to) : run.Both();
  }
  test::TTempDir tmp_;
};

TEST_F(PackSignedBookTest, ASignedBookIsListedVerifiedExtractedAndExportedAsItWasUnsigned) {
  // Each digest gets a fresh book, and site and extract folders named after it, so neither pass
  // sees the other's output.
  for (const char* digest : {"sha256", "sha1"}) {
    SCOPED_TRACE(digest);
    Create(Player());
    // The listing is taken before signing, so signing must leave it unchanged.
    const std::string unsignedList = Pack("list " + Book()).Out;
    const std::map<std::string, TBytes> files = FilesBelow(Dir());
    Sign(Book(), Book(), digest);
    EXPECT_EQ(SignatureCheck(Book()).ExitCode, 0) << SignatureCheck(Book()).Both();

    EXPECT_EQ(Pack("list " + Book()).Out, unsignedList);
    const test::TRun verify = Pack("verify " + Book());
    EXPECT_EQ(verify.ExitCode, 0) << verify.Both();
    EXPECT_TRUE(Contains(verify.Out, std::string("signature: Authenticode, ") + digest)) << verify.Out;
    EXPECT_TRUE(Contains(verify.Out, "signature covers: the player and the whole archive")) << verify.Out;
    EXPECT_TRUE(Contains(Pack("inspect " + Book()).Out, std::string("signature: Authenticode, ") + digest));
    EXPECT_EQ(FilesBelow(ExtractAll("extracted-" + std::string(digest))), files);
    // The lookup ignores case: "Pages/1.PNG" finds pages/1.png.
    EXPECT_EQ(ReadEntryToMemory("Pages/1.PNG", Book())->Text(), std::string(3001, 'p'));

    const std::string site = tmp_.File("site-" + std::string(digest));
    for (const char* name : {"ruffle.js", "x.wasm", "LICENSE_MIT"}) {
      fs::create_directories(tmp_.File("ruffle"));
      test::WriteFileText(tmp_.File("ruffle/") + name, name);
    }
    const test::TRun web = Pack("export-web " + Book() + " --to " + site + " --ruffle " + tmp_.File("ruffle"));
    ASSERT_EQ(web.ExitCode, 0) << web.Both();
    EXPECT_EQ(test::ReadFileBytes(site + "/pages/2.png"), files.at("pages/2.png"));
  }
}

TEST_F(PackSignedBookTest, AByteOfAPageChangedAfterSigningFailsTheSignatureAndTheDigest) {
  Create(Player());
  Sign(Book(), Book());
  // Entry 0 is the index, so a page must have a number other than 0.
  const std::int32_t page = GetEntryNumber("pages/1.png", Book());
  ASSERT_NE(page, 0);
  TBytes bytes = test::ReadFileBytes(Book());
  TMemoryStream stream(bytes);
  const TExtentLayout layout = ReadExtentLayout(stream);
  // Byte 100 lies inside the page's 3001 bytes. Flipping its lowest bit changes content that both
  // the signature and the digest cover.
  bytes[static_cast<std::size_t>(layout.EntryOffset(page) + 100)] ^= 0x01;
  test::WriteFileBytes(Book(), bytes);

  EXPECT_NE(SignatureCheck(Book()).ExitCode, 0);
  const test::TRun verify = Pack("verify " + Book());
  EXPECT_EQ(verify.ExitCode, 1);
  // An altered signed book fails the digest with the same message as an altered unsigned one.
  EXPECT_TRUE(Contains(verify.Both(), "Content Valid failed!")) << verify.Both();
}

TEST_F(PackSignedBookTest, ABookSignedAgainStillReads) {
  Create(Player());
  Sign(Book(), Book());
  // After a second signing, verify must report sha512, the newer signature, and entries must still
  // read.
  Sign(Book(), Book(), "sha512");
  EXPECT_EQ(SignatureCheck(Book()).ExitCode, 0);
  const test::TRun verify = Pack("verify " + Book());
  EXPECT_EQ(verify.ExitCode, 0) << verify.Both();
  EXPECT_TRUE(Contains(verify.Out, "signature: Authenticode, sha512")) << verify.Out;
  EXPECT_EQ(ReadEntryToMemory("book.swf", Book())->Text(), "main movie, 23 bytes...");
}

TEST_F(PackSignedBookTest, APlayerSignedBeforePackingPacksIntoABookThatSignsAndVerifies) {
  const std::string signedPlayer = tmp_.File("signed-player.exe");
  // Signing the bare player first gives it a certificate table, which create must leave out.
  Sign(Player(), signedPlayer);
  const test::TRun run = Pack("create --player " + signedPlayer + " --out " + Book() + " --digest " + Dir());
  ASSERT_EQ(run.ExitCode, 0) << run.Both();
  EXPECT_TRUE(Contains(run.Err, "is signed; the signature is left out of the book")) << run.Both();
  // The packed book starts unsigned.
  EXPECT_TRUE(Contains(Pack("verify " + Book()).Out, "signature: none"));

  Sign(Book(), Book());
  EXPECT_EQ(SignatureCheck(Book()).ExitCode, 0) << SignatureCheck(Book()).Both();
  EXPECT_EQ(Pack("verify " + Book()).ExitCode, 0);
  EXPECT_EQ(FilesBelow(ExtractAll("extracted")), FilesBelow(Dir()));

  // A signed book used as the player of a new one: its archive and its signature are left out.
  const std::string again = tmp_.File("again.exe");
  // No --digest here. The signed book stands in as a player, so create must leave out both its
  // archive and its signature.
  const test::TRun repack = Pack("create --player " + Book() + " --out " + again + " " + Dir());
  ASSERT_EQ(repack.ExitCode, 0) << repack.Both();
  EXPECT_TRUE(Contains(repack.Err, "is signed; the signature is left out")) << repack.Both();
  EXPECT_TRUE(Contains(repack.Err, "already ends in an archive")) << repack.Both();
  Sign(again, again);
  EXPECT_EQ(SignatureCheck(again).ExitCode, 0);
}

TEST_F(PackSignedBookTest, ASecurityDirectoryThatDoesNotEndTheFileIsReportedBroken) {
  Create(Player());
  TBytes bytes = test::ReadFileBytes(Book());
  // The player is PE32, so the security directory sits 96 + 32 bytes into the optional header.
  // Pointing it at 0x400 for 16 bytes names a table that does not end the file.
  const std::size_t entry = test::kOptionalOffset + 96 + 8 * 4;
  test::WriteU32(bytes, entry, 0x400);
  test::WriteU32(bytes, entry + 4, 16);
  test::WriteFileBytes(Book(), bytes);
  const test::TRun verify = Pack("verify " + Book());
  // A broken security directory still leaves a readable book: verify exits 0 and reports the
  // signature as broken.
  EXPECT_EQ(verify.ExitCode, 0) << verify.Both();
  EXPECT_TRUE(Contains(verify.Out, "signature: broken")) << verify.Out;
}

}  // namespace
}  // namespace leafmark
