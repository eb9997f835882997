// leafmark-pack inspect on the stand-in runtime as built for both Windows machines: what the
// player's loader will find in it. On win32 this is the only check that runs here that the
// stdcall DllGetClassObject is exported under its plain name.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "tests/support/run_program.h"

namespace leafmark::test {
namespace {

// inspect's "key: value" lines.
std::map<std::string, std::string> Inspect(const std::string& target, const std::string& file) {
  const TRun run = RunProgram(std::string(LEAFMARK_PACK) + " inspect " + LEAFMARK_STANDIN_BUILDS + "/standin-" + target +
                              "/" + file);
  EXPECT_EQ(run.ExitCode, 0) << target << " " << file << ": " << run.Err;
  std::map<std::string, std::string> lines;
  std::istringstream in(run.Out);
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(": ");
    if (colon != std::string::npos) lines[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return lines;
}

struct TMachine {
  const char* Target;
  const char* Machine;
};
const TMachine kMachines[] = {{"win32", "x86"}, {"win64", "x64"}};

TEST(PackStandinInspectTest, EachVariantShowsItsMachineItsClassFactoryAndTheVersionItWasBuiltWith) {
  struct TVariant {
    const char* File;
    const char* Version;
  } variants[] = {
      {"flash-v5.0.42.0.ocx", "0x05002A00 (5.0.42.0)"},
      {"flash-v6.0.79.0.ocx", "0x06004F00 (6.0.79.0)"},
      {"flash-v7.0.19.0.ocx", "0x07001300 (7.0.19.0)"},
      {"flash-v8.0.24.0.ocx", "0x08001800 (8.0.24.0)"},
      {"flash-v9.0.27.0.ocx", "0x09001B00 (9.0.27.0)"},
      {"flash-v9.0.28.0.ocx", "0x09001C00 (9.0.28.0)"},
  };
  for (const auto& machine : kMachines) {
    for (const auto& variant : variants) {
      SCOPED_TRACE(std::string(machine.Target) + " " + variant.File);
      auto lines = Inspect(machine.Target, std::string("bin/") + variant.File);
      EXPECT_EQ(lines["machine"], machine.Machine);
      EXPECT_EQ(lines["DllGetClassObject"], "yes");
      EXPECT_EQ(lines["version"], variant.Version);
    }
  }
}

// flash.ocx's version is the build's choice (LEAFMARK_STANDIN_VERSION). Its TLS directory is
// the one MinGW's C runtime leaves (its markers, one pointer wide, and the callbacks of the C
// runtime and winpthread), which nothing reads: no static TLS, so no packer warning. Its release
// copy, the one books carry, keeps all of it.
TEST(PackStandinInspectTest, TheRuntimeAndItsReleaseCopyCarryTheVersionAndOnlyMinGwsTlsMarkers) {
  const std::string version = " (" LEAFMARK_STANDIN_VERSION ")";
  for (const auto& machine : kMachines) {
    for (const char* file : {"bin/flash.ocx", "release/flash.ocx"}) {
      SCOPED_TRACE(std::string(machine.Target) + " " + file);
      auto lines = Inspect(machine.Target, file);
      EXPECT_EQ(lines["machine"], machine.Machine);
      EXPECT_EQ(lines["DllGetClassObject"], "yes");
      const std::string& shown = lines["version"];
      ASSERT_GE(shown.size(), version.size());
      EXPECT_EQ(shown.substr(0, 2), "0x");
      EXPECT_EQ(shown.substr(shown.size() - version.size()), version);
      EXPECT_EQ(lines["load configuration"], "none");
      EXPECT_EQ(lines["TLS"], std::string("template ") + (machine.Machine == std::string("x64") ? "8" : "4") +
                                  " bytes, zero fill 0 bytes, 3 callbacks");
      EXPECT_EQ(lines["static TLS"], "no");
    }
  }
}

}  // namespace
}  // namespace leafmark::test
