// The code providers: a runtime loaded from a stream or from the registered file, and the
// process-wide current provider that the GetProcAddress replacement consults.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include "runtime_loader/code_providers.h"
#include "runtime_loader/file_replacements.h"
#include "runtime_loader/resource_replacements.h"
#include "runtime_loader/system_replacements.h"
#include "runtime_loader/window_replacements.h"
#include "tests/support/bin_file.h"
#include "tests/support/temp_dir.h"
#include "win/unique_any.h"

namespace leafmark {
namespace {

// Exports DllGetClassObject (which has no class to give) and carries version 10.0.45.2.
constexpr char kProbe[] = "leafmark_loader_probe.dll";
constexpr std::uint32_t kProbeVersion = 0x0A002D02;

TMemoryStream ProbeImage() { return TMemoryStream(test::ReadFileBytes(test::BinFile(kProbe))); }

template <class Function>
FARPROC AsFarproc(Function function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(function));
}

class CodeProviders : public ::testing::Test {
 protected:
  void TearDown() override { FinalizeFlashOCXCodeProvider(); }
};

TEST_F(CodeProviders, AStreamThatHoldsNoRuntimeGivesAnEmptyProvider) {
  TMemoryStream damaged(std::vector<std::uint8_t>{'M', 'Z', 0, 0, 1, 2, 3});
  const struct {
    const char* Name;
    TStream* Stream;
  } cases[] = {{"no stream", nullptr}, {"a damaged image", &damaged}};
  for (const auto& c : cases) {
    TFlashOCXCodeProviderBasedOnStream provider(c.Stream);
    EXPECT_FALSE(provider.HasRuntime()) << c.Name;
    EXPECT_EQ(provider.GetFlashVersion(), 0u) << c.Name;
    void* object = &damaged;
    EXPECT_EQ(provider.CreateFlashInstance(IID_IOleObject, &object), E_FAIL) << c.Name;
    EXPECT_EQ(object, &damaged) << c.Name;  // not touched without a runtime
  }
}

TEST_F(CodeProviders, AStreamRuntimeIsLoadedFromMemoryWithItsVersionAndEntry) {
  TMemoryStream image = ProbeImage();
  TFlashOCXCodeProviderBasedOnStream provider(&image);
  ASSERT_TRUE(provider.HasRuntime());
  EXPECT_EQ(provider.GetFlashVersion(), kProbeVersion);
  EXPECT_EQ(::GetModuleHandleA(kProbe), nullptr);  // the system loader never saw it
  // The class factory's refusal is passed on, and no object comes back.
  void* object = &image;
  EXPECT_EQ(provider.CreateFlashInstance(IID_IOleObject, &object), E_FAIL);
  EXPECT_EQ(object, nullptr);
}

TEST_F(CodeProviders, AnUnloadableRuntimeDoesNotReplaceOneThatWorks) {
  TMemoryStream image = ProbeImage();
  ASSERT_TRUE(LoadFlashOCXCodeFromStream(image));
  TFlashOCXCodeProviderBasedOnStream* working = FlashOCXCodeProvider();
  ASSERT_NE(working, nullptr);

  TMemoryStream empty;
  TMemoryStream damaged(std::vector<std::uint8_t>(64, 'x'));
  EXPECT_FALSE(LoadFlashOCXCodeFromStream(empty));
  EXPECT_FALSE(LoadFlashOCXCodeFromStream(damaged));
  EXPECT_EQ(FlashOCXCodeProvider(), working);
  EXPECT_TRUE(working->HasRuntime());

  // A second good one does replace it.
  TMemoryStream again = ProbeImage();
  EXPECT_TRUE(LoadFlashOCXCodeFromStream(again));
  EXPECT_TRUE(FlashOCXCodeProvider()->HasRuntime());
}

// The look-up is bound into runtimes only, and answers from the table alone: also while no
// provider is current, as while one replaces another.
TEST_F(CodeProviders, ARuntimesLookUpsOfReplacedNamesGetTheReplacements) {
  const HMODULE kernel32 = ::GetModuleHandleA("kernel32.dll");
  for (const bool loaded : {true, false}) {
    SCOPED_TRACE(loaded ? "a runtime is current" : "no provider");
    TMemoryStream image = ProbeImage();
    if (loaded) {
      ASSERT_TRUE(LoadFlashOCXCodeFromStream(image));
    }
    EXPECT_EQ(replacements::TableGetProcAddress(kernel32, "CreateFileW"),
              AsFarproc(&replacements::MappedCreateFileW));
    // Any module: the name alone counts.
    EXPECT_EQ(replacements::TableGetProcAddress(nullptr, "ReadFile"),
              AsFarproc(&replacements::ServedReadFile));
    EXPECT_EQ(replacements::TableGetProcAddress(kernel32, "GetTickCount"),
              ::GetProcAddress(kernel32, "GetTickCount"));
    EXPECT_EQ(replacements::TableGetProcAddress(kernel32, MAKEINTRESOURCEA(1)),
              ::GetProcAddress(kernel32, MAKEINTRESOURCEA(1)));
    EXPECT_EQ(replacements::TableGetProcAddress(kernel32, "NoSuchFunction"), nullptr);
    FinalizeFlashOCXCodeProvider();
  }
}

// Sets one of the probe's environment settings while it lives.
class TProbeSetting {
 public:
  TProbeSetting(const char* name, const char* value) : name_(name) { ::SetEnvironmentVariableA(name, value); }
  ~TProbeSetting() { ::SetEnvironmentVariableA(name_, nullptr); }
  TProbeSetting(const TProbeSetting&) = delete;
  TProbeSetting& operator=(const TProbeSetting&) = delete;

 private:
  const char* name_;
};

// Which loaded copy of the probe answers for a window of the class it registered (its window
// procedure tells its own base); nil when the class is not registered.
HMODULE ProbeClassOwner() {
  const std::string name = replacements::PrefixedClassName("ProbeClass");
  const HINSTANCE player = replacements::PlayerInstance();
  WNDCLASSEXA info{};
  info.cbSize = sizeof info;
  if (!::GetClassInfoExA(player, name.c_str(), &info)) return nullptr;
  const HWND window = ::CreateWindowExA(0, name.c_str(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, player, nullptr);
  if (window == nullptr) return nullptr;
  const LRESULT base = ::SendMessageA(window, WM_APP + 7, 0, 0);
  ::DestroyWindow(window);
  return reinterpret_cast<HMODULE>(base);
}

// The book's runtime is loaded while the registered one still is, and both register the same
// classes. One whose start fails after it registered takes its classes with it, and the
// working runtime's come back; a runtime unloaded takes its own.
TEST_F(CodeProviders, ARuntimeThatFailsToStartLeavesTheWorkingRuntimesClasses) {
  const TProbeSetting registers("LEAFMARK_PROBE_CLASS", "ProbeClass");
  TMemoryStream image = ProbeImage();
  ASSERT_TRUE(LoadFlashOCXCodeFromStream(image));
  const HMODULE working = FlashOCXCodeProvider()->Loader()->ModuleBase();
  EXPECT_EQ(ProbeClassOwner(), working);
  {
    const TProbeSetting failOn("LEAFMARK_PROBE_FAIL_ON", "1");
    const TProbeSetting failAs("LEAFMARK_PROBE_FAIL_AS", "false");
    TMemoryStream failing = ProbeImage();
    std::string failure;
    EXPECT_FALSE(LoadFlashOCXCodeFromStream(failing, &failure));
    EXPECT_NE(failure.find("answered FALSE to DLL_PROCESS_ATTACH"), std::string::npos) << failure;
  }
  ASSERT_NE(FlashOCXCodeProvider(), nullptr);
  EXPECT_EQ(FlashOCXCodeProvider()->Loader()->ModuleBase(), working);
  EXPECT_EQ(ProbeClassOwner(), working);

  TMemoryStream replacement = ProbeImage();
  ASSERT_TRUE(LoadFlashOCXCodeFromStream(replacement));
  const HMODULE replaced = FlashOCXCodeProvider()->Loader()->ModuleBase();
  EXPECT_EQ(ProbeClassOwner(), replaced);
  FinalizeFlashOCXCodeProvider();
  EXPECT_EQ(ProbeClassOwner(), nullptr);
}

// The runtime's class registration, made in the classes root of the test's own prefix and
// removed again.
class TRegistration {
 public:
  explicit TRegistration(const std::string& file) {
    win::TUniqueRegistryKey key;
    ::RegCreateKeyExA(HKEY_CLASSES_ROOT, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.Put(),
                      nullptr);
    ::RegSetValueExA(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                     static_cast<DWORD>(file.size() + 1));
  }
  ~TRegistration() {
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}");
  }
  TRegistration(const TRegistration&) = delete;
  TRegistration& operator=(const TRegistration&) = delete;

 private:
  static constexpr char kKey[] = "CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}\\InprocServer32";
};

TEST_F(CodeProviders, TheRegisteredRuntimeIsReadAsAFileAndLoadedFromMemory) {
  {
    TFlashOCXCodeProviderBasedOnSystemInstalledOCX missing;
    EXPECT_FALSE(missing.HasRuntime());
  }
  const test::TTempDir dir;
  const struct {
    const char* Name;
    std::string File;
    bool Loads;
  } registrations[] = {
      {"the probe", test::BinFile(kProbe), true},
      {"a file that is not there", dir.File("flash.ocx"), false},
      {"a directory", dir.Path(), false},
  };
  for (const auto& r : registrations) {
    const TRegistration registration(r.File);
    InitFlashOCXCodeProvider();
    ASSERT_NE(FlashOCXCodeProvider(), nullptr) << r.Name;
    EXPECT_EQ(FlashOCXCodeProvider()->HasRuntime(), r.Loads) << r.Name;
    EXPECT_EQ(FlashOCXCodeProvider()->GetFlashVersion(), r.Loads ? kProbeVersion : 0u) << r.Name;
  }
  EXPECT_EQ(::GetModuleHandleA(kProbe), nullptr);
}

TEST_F(CodeProviders, CursorsAndMenusComeFromTheRuntimesImageOnly) {
  TMemoryStream image = ProbeImage();
  ASSERT_TRUE(LoadFlashOCXCodeFromStream(image));
  const auto runtime = reinterpret_cast<HINSTANCE>(FlashOCXCodeProvider()->Loader()->ModuleBase());

  const HCURSOR byId = replacements::ImageLoadCursorA(runtime, MAKEINTRESOURCEA(7));
  const HCURSOR byName = replacements::ImageLoadCursorA(runtime, "BLOCKCURSOR");
  ASSERT_NE(byId, nullptr);
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(replacements::ImageLoadCursorA(runtime, MAKEINTRESOURCEA(7)), byId);
  EXPECT_EQ(replacements::ImageLoadCursorA(runtime, "BLOCKCURSOR"), byName);
  // A cursor the image lacks is never remembered, however often it is asked for.
  const std::size_t kept = replacements::SavedCursorCount();
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(replacements::ImageLoadCursorA(runtime, MAKEINTRESOURCEA(99)), nullptr);
    EXPECT_EQ(replacements::ImageLoadCursorA(runtime, "NOCURSOR"), nullptr);
  }
  EXPECT_EQ(replacements::SavedCursorCount(), kept);
  EXPECT_EQ(replacements::ImageLoadCursorA(nullptr, IDC_ARROW), ::LoadCursorA(nullptr, IDC_ARROW));

  const HMENU menu = replacements::ImageLoadMenuA(runtime, "PROBEMENU");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(::GetMenuItemCount(menu), 2);
  EXPECT_EQ(::GetMenuItemID(menu, 1), 102u);
  ::DestroyMenu(menu);
  EXPECT_EQ(replacements::ImageLoadMenuA(runtime, "NOMENU"), nullptr);

  // An instance that is not the runtime's image is never read as one: here a buffer that
  // merely looks like an image's start.
  std::vector<std::uint8_t> lookalike(image.Bytes().begin(), image.Bytes().begin() + 64);
  const auto foreign = reinterpret_cast<HINSTANCE>(lookalike.data());
  EXPECT_EQ(replacements::ImageLoadCursorA(foreign, MAKEINTRESOURCEA(7)), nullptr);
  EXPECT_EQ(replacements::ImageLoadMenuA(foreign, "PROBEMENU"), nullptr);
}

}  // namespace
}  // namespace leafmark
