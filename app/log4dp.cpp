// Each line reloads the whole file and writes it back: simple, and the log is off by default.
// Files are named in the system's wide text, so that a log beside a book in any folder works.
#include "app/log4dp.h"

#include <windows.h>

#include <mutex>
#include <vector>

#include "app/log_text.h"
#include "base/platform_files.h"
#include "base/stream.h"
#include "win/system_text.h"

namespace leafmark {

namespace {

// Everything up to and including the last "\" or ":", as ExtractFilePath, in wide text.
std::wstring ExtractWideFilePath(const std::wstring& fileName) {
  const std::size_t last = fileName.find_last_of(L"\\:");
  return last == std::wstring::npos ? std::wstring() : fileName.substr(0, last + 1);
}

DWORD Attributes(const std::wstring& name) { return ::GetFileAttributesW(ExtendedLengthPath(name).c_str()); }

bool DirectoryExists(const std::wstring& name) {
  const DWORD attributes = Attributes(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WideFileExists(const std::wstring& name) {
  const DWORD attributes = Attributes(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Creates directory and every missing parent; failures are left for the save to meet.
void ForceDirectories(std::wstring directory) {
  while (!directory.empty() && directory.back() == L'\\') directory.pop_back();
  if (directory.empty() || directory.back() == L':' || DirectoryExists(directory)) return;
  ForceDirectories(ExtractWideFilePath(directory));
  ::CreateDirectoryW(ExtendedLengthPath(directory).c_str(), nullptr);
}

char TimeSeparator() {
  char separator[8] = {};
  if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, separator, sizeof separator) > 1) return separator[0];
  return ':';
}

std::string Timestamp() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return FormatTimestamp({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond}, TimeSeparator());
}

std::string ReadWholeFile(const std::wstring& name) {
  TFileStream file(name, TFileStream::TMode::Read);
  std::string text(static_cast<std::size_t>(file.Size()), '\0');
  file.ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  return text;
}

void WriteWholeFile(const std::wstring& name, const std::string& text) {
  TFileStream file(name, TFileStream::TMode::Create);
  file.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

// The executable's directory with a trailing "\", as the system names it.
std::wstring ExeDirWidePath() {
  std::wstring directory = ExtractWideFilePath(OwnExecutableWidePath());
  if (directory.empty() || directory.back() != L'\\') directory += L'\\';
  return directory;
}

// The log file's name as the system knows it, for a LogFileName set from the switch. A name
// beside the executable keeps the folder's exact name there, which 8-bit text may not hold.
struct TLogFileWideName {
  std::string Narrow;
  std::wstring Wide;
};
TLogFileWideName& SwitchedLogFile() {
  static TLogFileWideName name;
  return name;
}

std::wstring LogFileWideName() {
  const TLogFileWideName& switched = SwitchedLogFile();
  if (!LogFileName.empty() && LogFileName == switched.Narrow) return switched.Wide;
  return win::SystemToWide(LogFileName);
}

}  // namespace

std::string ExeDirPath(const std::string& name) {
  std::string directory = ExtractFilePath(OwnExecutablePath());
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  return directory + name;
}

void InitializeLogModule() {
  LogEnabled = false;
  LogFileName.clear();
  SwitchedLogFile() = {};
}

std::string ResolveLogFileName(const std::string& name) {
  if (name.empty() || !ExtractFilePath(name).empty()) return name;
  return ExeDirPath(name);
}

void SetLogFileFromSwitch(const std::string& name) {
  LogFileName = ResolveLogFileName(name);
  const bool besideExecutable = !name.empty() && ExtractFilePath(name).empty();
  SwitchedLogFile() = {LogFileName, besideExecutable ? ExeDirWidePath() + win::SystemToWide(name)
                                                     : win::SystemToWide(LogFileName)};
}

void TLog4DP::Log(const std::string& message) noexcept {
  if (!LogEnabled) return;
  try {
    // Lines from several threads would otherwise read and rewrite the file over each other.
    static std::mutex writing;
    const std::lock_guard guard(writing);
    const std::wstring fileName = LogFileWideName();
    ForceDirectories(fileName.empty() ? ExeDirWidePath() : ExtractWideFilePath(fileName));

    std::string stamp;
    try {
      stamp = Timestamp();
    } catch (...) {
    }

    // Without a file name the save fails like any other and the line is lost.
    std::vector<std::string> lines;
    if (WideFileExists(fileName)) lines = SplitLines(ReadWholeFile(fileName));
    // A message with line breaks becomes several lines, each ended by CR LF.
    for (std::string& line : SplitLines(stamp + ": " + message)) lines.push_back(std::move(line));
    WriteWholeFile(fileName, JoinLines(lines));
  } catch (...) {
  }
}

}  // namespace leafmark
