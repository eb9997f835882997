// leafmark-pack inspect and the runtime check of create --runtime, driven as a program.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/runtime_loader/pe_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace leafmark::test {
namespace {

// LEAFMARK_PACK names the packer program; the arguments are appended to it.
TRun Pack(const std::string& arguments) {
  return RunProgram(std::string(LEAFMARK_PACK) + " " + arguments);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Builds a small PE image: x64 when is64, and optionally without the DLL flag, with a
// DllGetClassObject export pointing into 16 reserved bytes, and with a version resource.
TBytes Module(bool is64, bool dll, bool classFactory, bool version) {
  TPeWriter writer(is64);
  // 0x0102 keeps the executable-image and 32-bit-machine bits but not the DLL bit, so the image
  // reads as a program.
  if (!dll) writer.Characteristics = 0x0102;
  if (classFactory) writer.AddExports({{"DllGetClassObject", writer.Reserve(16), ""}});
  if (version) writer.AddResources({{16, std::uint16_t{1}, 1033, VersionResource(0x000A0000, 0x002D0002, 0x00010000, 0)}});
  return writer.Build();
}

// What an MSVC-built runtime shows: a SafeSEH table of 12 handlers (x86), guard flags, and a
// TLS template holding more than a MinGW C runtime's markers: the epoch of its thread-safe
// statics (INT_MIN) after them.
TBytes MsvcLikeRuntime(bool is64) {
  TPeWriter writer(is64);
  writer.AddExports({{"DllGetClassObject", writer.Reserve(16), ""}});
  // The load configuration is 148 bytes for x64 or 92 for x86, with 12 SafeSEH handlers and guard
  // flags 0x00000100, as inspect prints them.
  writer.AddLoadConfig(is64 ? 148 : 92, 12, 0x00000100);
  TBytes tlsTemplate(is64 ? 12 : 8, 0);
  // The last byte 0x80 makes the final four bytes, read little-endian, equal INT_MIN, which is
  // more than a MinGW runtime's markers hold.
  tlsTemplate.back() = 0x80;
  // Zero fill 0 and one callback, as the expected TLS lines show.
  writer.AddTls(tlsTemplate, 0, 1);
  return writer.Build();
}

class PackModuleCheckTest : public ::testing::Test {
 protected:
  // Returns the written path, so a case can pass it straight to the command.
  std::string Write(const std::string& name, const TBytes& bytes) {
    WriteFileBytes(tmp_.File(name), bytes);
    return tmp_.File(name);
  }
  TTempDir tmp_;
};

TEST_F(PackModuleCheckTest, InspectPrintsMachineClassFactoryVersionHandlersAndThreadLocalStorage) {
  TBytes noSeh = Module(false, true, false, false);
  // Offset 70 in the optional header is DllCharacteristics, for both PE32 and PE32+.
  WriteU16(noSeh, kOptionalOffset + 70, 0x0400);  // IMAGE_DLLCHARACTERISTICS_NO_SEH
  // x86 images report SafeSEH and x64 images report their function table instead. Only the
  // MSVC-like images show a load configuration, guard flags and the static TLS warning. The zlib
  // cases read MinGW's installed 32- and 64-bit DLLs from /usr.
  struct TCase {
    const char* Name;
    TBytes Bytes;
    const char* Expected;
  } cases[] = {
      {"runtime32.dll", Module(false, true, true, true),
       "machine: x86\nDllGetClassObject: yes\nversion: 0x0A002D02 (10.0.45.2)\nload configuration: none\n"
       "SafeSEH: no table\nTLS: none\nstatic TLS: no\n"},
      {"plain64.dll", Module(true, true, false, false),
       "machine: x64\nDllGetClassObject: no\nversion: none\nload configuration: none\nfunction table: 0 entries\n"
       "TLS: none\nstatic TLS: no\n"},
      {"noseh32.dll", noSeh,
       "machine: x86\nDllGetClassObject: no\nversion: none\nload configuration: none\n"
       "SafeSEH: none (the image has no handlers)\nTLS: none\nstatic TLS: no\n"},
      {"msvc32.dll", MsvcLikeRuntime(false),
       "machine: x86\nDllGetClassObject: yes\nversion: none\nload configuration: 92 bytes\n"
       "SafeSEH: table of 12 handlers\nguard flags: 0x00000100\nTLS: template 8 bytes, zero fill 0 bytes, 1 callbacks\n"
       "static TLS: yes: the runtime keeps 8 bytes in static thread-local storage (template 8, zero fill 0), more than "
       "a MinGW C runtime leaves; loaded from memory it gets no TLS slot of its own and uses the player's, so it may "
       "fail or misbehave\n"},
      {"msvc64.dll", MsvcLikeRuntime(true),
       "machine: x64\nDllGetClassObject: yes\nversion: none\nload configuration: 148 bytes\n"
       "guard flags: 0x00000100\nfunction table: 0 entries\nTLS: template 12 bytes, zero fill 0 bytes, 1 callbacks\n"
       "static TLS: yes: the runtime keeps 12 bytes in static thread-local storage (template 12, zero fill 0), more "
       "than a MinGW C runtime leaves; loaded from memory it gets no TLS slot of its own and uses the player's, so it "
       "may fail or misbehave\n"},
      // MinGW's own DLLs: the C runtime's TLS markers and callbacks, no load configuration.
      {"zlib64.dll", ReadFileBytes("/usr/x86_64-w64-mingw32/lib/zlib1.dll"),
       "machine: x64\nDllGetClassObject: no\nversion: 0x01020D00 (1.2.13.0)\nload configuration: none\n"
       "function table: 206 entries\nTLS: template 8 bytes, zero fill 0 bytes, 2 callbacks\nstatic TLS: no\n"},
      {"zlib32.dll", ReadFileBytes("/usr/i686-w64-mingw32/lib/zlib1.dll"),
       "machine: x86\nDllGetClassObject: no\nversion: 0x01020D00 (1.2.13.0)\nload configuration: none\n"
       "SafeSEH: no table\nTLS: template 4 bytes, zero fill 0 bytes, 2 callbacks\nstatic TLS: no\n"},
  };
  // Every expected report ends with a "signature: none" line, added below.
  for (const auto& c : cases) {
    const TRun run = Pack("inspect " + Write(c.Name, c.Bytes));
    EXPECT_EQ(run.ExitCode, 0) << c.Name << ": " << run.Err;
    // None of them is signed: the signature's lines are the signed books' tests' concern.
    EXPECT_EQ(run.Out, std::string(c.Expected) + "signature: none\n") << c.Name;
  }
}

TEST_F(PackModuleCheckTest, InspectRefusesWhatCannotBeLoadedWithTheReason) {
  TBytes truncated = Module(false, true, true, true);
  // Cutting the image to 0x300 bytes keeps the headers but cuts into section 1's raw data, which
  // the reason names.
  truncated.resize(0x300);
  TBytes mixed = Module(true, true, false, false);
  // 0x014C is the x86 machine, which contradicts the PE32+ optional header the image was built
  // with.
  WriteU16(mixed, kFileHeaderOffset, 0x014C);  // x86 machine on a PE32+ header
  TBytes arm = Module(true, true, false, false);
  // 0xAA64 is the ARM64 machine, which inspect reports by its number.
  WriteU16(arm, kFileHeaderOffset, 0xAA64);
  TPeWriter tlsWriter(false);
  // The field named in the comment is set far past the image, so the TLS template lies outside it.
  tlsWriter.Put32(tlsWriter.AddTls(TBytes(4, 0), 0, 0) + 4, 0x7FFFFFF0);  // EndAddressOfRawData
  const TBytes tlsOutside = tlsWriter.Build();
  struct TCase {
    const char* Name;
    TBytes Bytes;
    const char* Reason;
  } cases[] = {
      {"notes.txt", {'h', 'e', 'l', 'l', 'o'}, "no MZ signature"},
      {"truncated.dll", truncated, "raw data of section 1"},
      {"mixed.dll", mixed, "neither x86 nor x64"},
      {"arm64.dll", arm, "machine 0xAA64"},
      {"tls.dll", tlsOutside, "TLS template"},
  };
  for (const auto& c : cases) {
    const TRun run = Pack("inspect " + Write(c.Name, c.Bytes));
    // A refused file exits 1, prints nothing on standard output, and names itself and the reason
    // on standard error.
    EXPECT_EQ(run.ExitCode, 1) << c.Name;
    EXPECT_EQ(run.Out, "") << c.Name;
    EXPECT_TRUE(Contains(run.Err, c.Name) && Contains(run.Err, c.Reason)) << c.Name << ": " << run.Err;
  }
  // A missing file exits 1 like a refused one. No argument at all is a usage error, exit 2.
  EXPECT_EQ(Pack("inspect " + tmp_.File("absent.dll")).ExitCode, 1);
  EXPECT_EQ(Pack("inspect").ExitCode, 2);
}

TEST_F(PackModuleCheckTest, CreateRefusesARuntimeThePlayerCannotLoadAndWarnsOfOneThatNeedsStaticTls) {
  // A player without relocations (it never moves), already carrying a book: only its machine
  // is read.
  TBytes playerImage = Module(false, false, false, false);
  // Offset 18 of the file header is Characteristics; 0x0103 adds the relocations-stripped bit to
  // 0x0102.
  WriteU16(playerImage, kFileHeaderOffset + 18, 0x0103);
  // Three MiB of filler stand in for the book the player already carries.
  playerImage.resize(playerImage.size() + (3u << 20), 0x5A);
  const std::string player = Write("player.exe", playerImage);
  // The book folder is a TTempDir of its own, apart from tmp_, so the output and the runtimes are
  // not packed into it.
  TTempDir book;
  WriteFileText(book.File("book.swf"), "movie");
  // The runtime must match the player's x86 machine and be a loadable DLL. The MSVC-like one is
  // accepted, but with a warning about its static TLS.
  struct TCase {
    const char* Name;
    TBytes Bytes;
    int ExitCode;
    std::vector<std::string> Mentions;
    bool Warns = false;
  } cases[] = {
      {"flash32.ocx", Module(false, true, true, true), 0, {}},
      {"zlib1.dll", ReadFileBytes("/usr/i686-w64-mingw32/lib/zlib1.dll"), 0, {}},  // MinGW's TLS markers
      {"msvc.ocx", MsvcLikeRuntime(false), 0, {"msvc.ocx", "8 bytes in static thread-local storage"}, true},
      {"flash64.ocx", Module(true, true, true, true), 1, {"flash64.ocx", "x64", "player.exe", "x86"}},
      {"program.exe", Module(false, false, false, false), 1, {"program.exe", "not a DLL", "x86"}},
      {"text.ocx", {'n', 'o'}, 1, {"text.ocx", "not a loadable module image", "x86"}},
  };
  for (const auto& c : cases) {
    const TRun run = Pack("create --player " + player + " --out " + tmp_.File("out.exe") + " --runtime " +
                              Write(c.Name, c.Bytes) + " " + book.Path());
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Name << ": " << run.Err;
    for (const auto& part : c.Mentions) EXPECT_TRUE(Contains(run.Err, part)) << c.Name << ": " << run.Err;
    // "warning: " must appear exactly for the case that warns, so MinGW's TLS markers in zlib
    // raise none.
    EXPECT_EQ(Contains(run.Err, "warning: "), c.Warns) << c.Name << ": " << run.Err;
    // A warning does not stop the book from being written.
    if (c.ExitCode == 0) {
      EXPECT_TRUE(Contains(run.Out, "wrote ")) << c.Name << ": the book is written all the same";
    }
  }
}

}  // namespace
}  // namespace leafmark::test
