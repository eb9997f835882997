// The running program's path and file existence on Windows (8-bit names in the system code
// page; the program's own path also as the system's wide text).
#include <windows.h>

#include "base/platform_files.h"

namespace leafmark {

std::wstring OwnExecutableWidePath() {
  // The system truncates a name that does not fit and says so only by filling the buffer.
  constexpr std::size_t kLongestPath = 32768;
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= kLongestPath) return {};
    path.resize(path.size() * 2);
  }
}

std::string OwnExecutablePath() {
  const std::wstring wide = OwnExecutableWidePath();
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int needed = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string path(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
  if (needed > 0) ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, path.data(), needed, nullptr, nullptr);
  return path;
}

std::wstring ExtendedLengthPath(const std::wstring& path) {
  // Below this length every file function (CreateDirectoryW the strictest) takes a plain path.
  constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;
  if (path.size() < kPlainPathLimit || path.starts_with(L"\\\\?\\")) return path;
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD n = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (n == 0 || n >= needed) return path;
  full.resize(n);
  if (full.starts_with(L"\\\\?\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool FileExists(const std::string& name) {
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace leafmark
