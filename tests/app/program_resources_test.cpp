// The shipped programs as Windows reads them before they run: the version strings and the icon
// Explorer shows, the application manifest, and the DllCharacteristics of the PE header.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace leafmark {
namespace {

std::wstring BesideThisTest(const std::wstring& name) {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring own(path, length);
  return own.substr(0, own.find_last_of(L'\\') + 1) + name;
}

class TVersionInfo {
 public:
  explicit TVersionInfo(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return;
    block_.resize(size);
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, block_.data())) block_.clear();
  }

  bool Present() const { return !block_.empty(); }

  // A string of the first language the block lists; empty when absent.
  std::wstring String(const std::wstring& name) const {
    const WORD* translation = nullptr;
    UINT length = 0;
    if (!Query(L"\\VarFileInfo\\Translation", reinterpret_cast<const void**>(&translation), length) || length < 4) {
      return {};
    }
    wchar_t key[64];
    swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    const wchar_t* value = nullptr;
    if (!Query(key + name, reinterpret_cast<const void**>(&value), length) || length == 0) return {};
    return std::wstring(value, wcsnlen(value, length));
  }

  const VS_FIXEDFILEINFO* Fixed() const {
    const VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!Query(L"\\", reinterpret_cast<const void**>(&fixed), length) || length < sizeof *fixed) return nullptr;
    return fixed;
  }

 private:
  bool Query(const std::wstring& path, const void** value, UINT& length) const {
    void* found = nullptr;
    const bool ok = ::VerQueryValueW(const_cast<std::uint8_t*>(block_.data()), path.c_str(), &found, &length);
    *value = found;
    return ok && found != nullptr;
  }
  std::vector<std::uint8_t> block_;
};

// The file's release copy (what a book carries), in the build's release/ folder beside bin/.
std::wstring ReleaseCopyOf(const std::wstring& name) { return BesideThisTest(L"..\\release\\" + name); }

bool Exists(const std::wstring& file) { return ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; }

// DllCharacteristics from the optional header (at the same offset in PE32 and PE32+); -1 when
// the file cannot be read as a PE image.
long DllCharacteristics(const std::wstring& file) {
  std::FILE* f = ::_wfopen(file.c_str(), L"rb");
  if (!f) return -1;
  std::uint8_t head[0x400] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (got < 0x40 || head[0] != 'M' || head[1] != 'Z') return -1;
  const std::uint32_t nt = head[0x3C] | head[0x3D] << 8 | head[0x3E] << 16 | static_cast<std::uint32_t>(head[0x3F]) << 24;
  const std::size_t field = std::size_t{nt} + 24 + 70;
  if (field + 2 > got || std::memcmp(head + nt, "PE\0\0", 4) != 0) return -1;
  return head[field] | head[field + 1] << 8;
}

// The manifests of a file: the number of RT_MANIFEST resources (names times languages) and the
// text of the one with id 1.
struct TManifests {
  int Count = 0;
  std::string Text;
};

BOOL CALLBACK AddResourceName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
  // Our programs name their resources by id; a named one counts as well.
  reinterpret_cast<std::vector<std::uintptr_t>*>(names)->push_back(reinterpret_cast<std::uintptr_t>(name));
  return TRUE;
}

BOOL CALLBACK CountLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

TManifests Manifests(const std::wstring& file) {
  const LPCWSTR manifestType = MAKEINTRESOURCEW(24);  // RT_MANIFEST
  TManifests found;
  const HMODULE module = ::LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return found;
  std::vector<std::uintptr_t> names;
  ::EnumResourceNamesW(module, manifestType, AddResourceName, reinterpret_cast<LONG_PTR>(&names));
  for (const std::uintptr_t name : names) {
    int languages = 0;
    ::EnumResourceLanguagesW(module, manifestType, reinterpret_cast<LPCWSTR>(name), CountLanguage,
                             reinterpret_cast<LONG_PTR>(&languages));
    found.Count += languages;
  }
  if (const HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(1), manifestType)) {
    const auto* bytes = static_cast<const char*>(::LockResource(::LoadResource(module, resource)));
    if (bytes) found.Text.assign(bytes, ::SizeofResource(module, resource));
  }
  ::FreeLibrary(module);
  return found;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct TIconEntry {
  int Width = 0, Height = 0, BitCount = 0;
  bool operator==(const TIconEntry&) const = default;
};

// The images of icon group 1, read from the file as data (nothing of it runs).
std::vector<TIconEntry> IconGroupOne(const std::wstring& file) {
  const HMODULE module = ::LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return {};
  std::vector<TIconEntry> entries;
  if (const HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(1), reinterpret_cast<LPCWSTR>(RT_GROUP_ICON))) {
    const DWORD size = ::SizeofResource(module, resource);
    const auto* bytes = static_cast<const std::uint8_t*>(::LockResource(::LoadResource(module, resource)));
    // GRPICONDIR: reserved, type, count (16 bits each), then 14-byte entries.
    const unsigned count = bytes && size >= 6 ? bytes[4] | bytes[5] << 8 : 0;
    for (unsigned i = 0; i < count && 6 + (i + 1) * 14 <= size; ++i) {
      const std::uint8_t* entry = bytes + 6 + i * 14;
      entries.push_back({entry[0] ? entry[0] : 256, entry[1] ? entry[1] : 256, entry[6] | entry[7] << 8});
    }
  }
  ::FreeLibrary(module);
  return entries;
}

constexpr long kNxCompat = 0x0100;  // IMAGE_DLLCHARACTERISTICS_NX_COMPAT

struct TProgramCase {
  const char* Name;
  const wchar_t* File;
  const wchar_t* Description;
  // Whether the program's process runs with DEP under the OptIn policy. The 32-bit player
  // opts out, so that the handlers of the runtime it places in memory are called.
  bool NxCompat32;
};

class ProgramResources : public ::testing::TestWithParam<TProgramCase> {};

TEST_P(ProgramResources, CarryProductNameDescriptionVersionAndIcon) {
  const std::wstring file = BesideThisTest(GetParam().File);
  const TVersionInfo version(file);
  ASSERT_TRUE(version.Present()) << "no version resource";
  EXPECT_EQ(version.String(L"ProductName"), L"Leafmark");
  EXPECT_EQ(version.String(L"FileDescription"), GetParam().Description);
  EXPECT_EQ(version.String(L"FileVersion"), LEAFMARK_VERSION);
  EXPECT_EQ(version.String(L"ProductVersion"), LEAFMARK_VERSION);
  EXPECT_EQ(version.String(L"OriginalFilename"), GetParam().File);
  const VS_FIXEDFILEINFO* fixed = version.Fixed();
  ASSERT_NE(fixed, nullptr);
  wchar_t numbers[64];
  swprintf(numbers, 64, L"%u.%u.%u", HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
           HIWORD(fixed->dwProductVersionLS));
  EXPECT_EQ(std::wstring(numbers), LEAFMARK_VERSION) << "the numeric product version";
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  const std::vector<TIconEntry> expected = {{32, 32, 32}, {16, 16, 32}};
  EXPECT_EQ(IconGroupOne(file), expected) << "icon group 1: 32x32 and 16x16 in 32 bits";
}

// The program as built and its release copy, which must keep everything Windows reads.
std::vector<std::wstring> BuiltFiles(const TProgramCase& program) {
  std::vector<std::wstring> files = {BesideThisTest(program.File)};
  const std::wstring release = ReleaseCopyOf(program.File);
  if (Exists(release)) files.push_back(release);
  return files;
}

TEST_P(ProgramResources, AreNxCompatibleExceptThe32BitPlayer) {
#ifdef _WIN64
  const bool nx = true;
#else
  const bool nx = GetParam().NxCompat32;
#endif
  for (const std::wstring& file : BuiltFiles(GetParam())) {
    SCOPED_TRACE(std::string(file.begin(), file.end()));
    const long characteristics = DllCharacteristics(file);
    ASSERT_NE(characteristics, -1) << "not a PE image";
    EXPECT_EQ((characteristics & kNxCompat) != 0, nx) << "DllCharacteristics 0x" << std::hex << characteristics;
  }
}

TEST_P(ProgramResources, CarryOneManifestAsInvokerForWindows7To11WithoutDpiAwareness) {
  const char* const kSupportedOs[] = {
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
  };
  for (const std::wstring& file : BuiltFiles(GetParam())) {
    SCOPED_TRACE(std::string(file.begin(), file.end()));
    const TManifests manifests = Manifests(file);
    EXPECT_EQ(manifests.Count, 1) << "RT_MANIFEST resources";
    ASSERT_FALSE(manifests.Text.empty()) << "no manifest with id 1";
    EXPECT_TRUE(Contains(manifests.Text, "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"));
    for (const char* id : kSupportedOs) {
      EXPECT_TRUE(Contains(manifests.Text, std::string("<supportedOS Id=\"") + id + "\"/>")) << id;
    }
    EXPECT_FALSE(Contains(manifests.Text, "dpiAware")) << "DPI awareness stays the system's default";
  }
}

#ifdef _WIN64
// The player's release copy, stripped, is checked above where the build's release/ folder can
// be reached: under Wine. The 32-bit guest runs each test from a copy of bin/ alone.
TEST(ProgramReleaseCopy, ThePlayerIsCopiedStrippedIntoTheReleaseFolder) {
  const std::wstring built = BesideThisTest(L"leafmark-player.exe");
  const std::wstring release = ReleaseCopyOf(L"leafmark-player.exe");
  ASSERT_TRUE(Exists(release));
  ASSERT_TRUE(Exists(release + L".debug"));
  WIN32_FILE_ATTRIBUTE_DATA builtData{}, releaseData{};
  ASSERT_TRUE(::GetFileAttributesExW(built.c_str(), GetFileExInfoStandard, &builtData));
  ASSERT_TRUE(::GetFileAttributesExW(release.c_str(), GetFileExInfoStandard, &releaseData));
  EXPECT_LT(releaseData.nFileSizeLow, builtData.nFileSizeLow / 2) << "the copy keeps its debug information";
}
#endif

INSTANTIATE_TEST_SUITE_P(Programs, ProgramResources,
                         ::testing::Values(TProgramCase{"Player", L"leafmark-player.exe", L"Leafmark book player", false},
                                           TProgramCase{"Packer", L"leafmark-pack.exe", L"Leafmark book packer", true}),
                         [](const ::testing::TestParamInfo<TProgramCase>& param) { return std::string(param.param.Name); });

}  // namespace
}  // namespace leafmark
