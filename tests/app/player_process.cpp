/*
 * Starts copies of the player as child processes and observes them from outside. WriteBook and
 * WriteBarePlayer copy the executable that sits beside the test binary, with or without an archive
 * appended. TPlayer launches such a copy, and WaitForWindow finds and records its visible main
 * window. Facts, Post, PostKey and Settle all act on that recorded handle, so WaitForWindow must
 * succeed first. Settle depends on the player's diagnostic log: it posts marker characters and
 * polls the file through LogContains and ReadLogLines until their lines appear.
 */
#include "tests/app/player_process.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "tests/support/archive_builder.h"

namespace leafmark::test {

namespace {

// Converts from the ANSI code page in two calls: the first only asks for the length in wide
// characters, the second fills a buffer of exactly that size. An empty input returns at once
// without calling the system.
std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int needed = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), needed);
  return wide;
}

// Looks for the player next to the running test executable: keeps the module path up to and
// including its last backslash and appends the player's name, so dir\tests.exe gives
// dir\leafmark-player.exe.
std::string PlayerExePath() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string own(path, length);
  return own.substr(0, own.find_last_of('\\') + 1) + "leafmark-player.exe";
}

// Leaves an argument bare only when it is non-empty and holds no blank, tab or quote; anything
// else is wrapped in quotes, so an empty argument still reaches the player as "".
std::wstring QuoteArgument(const std::string& argument) {
  const std::wstring wide = Widen(argument);
  if (!wide.empty() && wide.find_first_of(L" \t\"") == std::wstring::npos) return wide;
  return L"\"" + wide + L"\"";
}

// Carries the process id to look for into the enumeration callback, and the window found back out.
struct TFindWindow {
  DWORD ProcessId;
  HWND Found = nullptr;
};

// EnumWindows callback: returning FALSE stops the enumeration at the first top-level window of the
// searched process whose class name is exactly TfrmMain and which is visible; TRUE moves on to the
// next window.
BOOL CALLBACK FindMainWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<TFindWindow*>(parameter);
  DWORD processId = 0;
  ::GetWindowThreadProcessId(window, &processId);
  wchar_t className[64] = {};
  ::GetClassNameW(window, className, 64);
  if (processId == search->ProcessId && std::wstring(className) == L"TfrmMain" && ::IsWindowVisible(window)) {
    search->Found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// The player's own bytes become the archive's prefix, so the written file is a runnable book;
// returns the full path of dir/name.
std::string WriteBook(const TTempDir& dir, const TBookFiles& files, const std::string& name) {
  TRawBook book = MakeBook(files);
  book.Prefix = ReadFileBytes(PlayerExePath());
  const std::string path = dir.File(name);
  WriteFileBytes(path, book.Build());
  return path;
}

// The player copied unchanged, for tests of a player that carries no archive.
std::string WriteBarePlayer(const TTempDir& dir, const std::string& name) {
  const std::string path = dir.File(name);
  WriteFileBytes(path, ReadFileBytes(PlayerExePath()));
  return path;
}

// Polls every 10 ms and checks the condition before the deadline, so a condition that turns true
// during the last sleep still counts; false only once the deadline has passed with the condition
// still false.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Builds the settings file with CR LF line breaks; the values go in as they stand, so a test can
// pass empty or non-numeric mode, width or height text.
std::string ExeConfigXml(const std::string& caption, const std::string& mode, const std::string& width,
                         const std::string& height) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ExeConfig>\r\n  <ExeCaption><![CDATA[" + caption +
         "]]></ExeCaption>\r\n  <WindowOpenMode>" + mode + "</WindowOpenMode>\r\n  <WindowOpenWidth>" + width +
         "</WindowOpenWidth>\r\n  <WindowOpenHeight>" + height + "</WindowOpenHeight>\r\n</ExeConfig>\r\n";
}

// Width and height go into the right and bottom members, so such a RECT is not a Windows
// rectangle; TWindowFacts and the tests' expectations use the same convention.
RECT Bounds(int left, int top, int width, int height) { return RECT{left, top, width, height}; }

// A narrow path is widened through the ANSI code page before starting.
TPlayer::TPlayer(const std::string& exePath, const std::vector<std::string>& arguments, const std::string& workingDir) {
  Start(Widen(exePath), arguments, workingDir);
}

TPlayer::TPlayer(const std::wstring& exePath, const std::vector<std::string>& arguments, const std::string& workingDir) {
  Start(exePath, arguments, workingDir);
}

void TPlayer::Start(const std::wstring& application, const std::vector<std::string>& arguments,
                    const std::string& workingDir) {
  // The application path is also passed on its own, so the program is located from it and not by
  // parsing the command line; commandLine must be writable because CreateProcessW may modify its
  // buffer.
  std::wstring commandLine = L"\"" + application + L"\"";
  for (const std::string& argument : arguments) commandLine += L" " + QuoteArgument(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  const std::wstring directory = Widen(workingDir);
  // Wine now and then refuses a start with ERROR_INTERNAL_ERROR; a second try succeeds.
  for (int attempt = 1;; ++attempt) {
    if (::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         directory.c_str(), &startup, &process_)) {
      break;
    }
    const DWORD error = ::GetLastError();
    // At most three attempts, 100 ms apart; any other error, or a third failure, throws from the
    // constructor, so no TPlayer exists and the destructor does not run.
    if (error != ERROR_INTERNAL_ERROR || attempt == 3) {
      throw std::runtime_error("cannot start the player: error " + std::to_string(error));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Asks the player to close through WM_CLOSE when a window was found, then gives it 5 s; a process
// still running then is terminated with exit code 99 and waited for again. Both handles are closed
// in every case.
TPlayer::~TPlayer() {
  if (Running()) {
    if (window_) ::PostMessageW(window_, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(process_.hProcess, 5000) != WAIT_OBJECT_0) {
      ::TerminateProcess(process_.hProcess, 99);
      ::WaitForSingleObject(process_.hProcess, 5000);
    }
  }
  ::CloseHandle(process_.hThread);
  ::CloseHandle(process_.hProcess);
}

// Polls all top-level windows until the player's main window shows or the process has ended; on
// timeout or exit window_ stays null.
HWND TPlayer::WaitForWindow() {
  TFindWindow search{process_.dwProcessId};
  WaitUntil([&] {
    ::EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
    return search.Found != nullptr || !Running();
  });
  window_ = search.Found;
  // The window turns visible inside start-up, before the last bounds are applied; a message
  // sent to it is answered only once the player's message loop runs.
  DWORD_PTR answer = 0;
  // WM_NULL does nothing, so a reply within kPatience only proves the message loop runs; without a
  // reply window_ is cleared and the caller sees failure.
  if (window_ && !::SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL,
                                        static_cast<UINT>(kPatience.count()), &answer)) {
    window_ = nullptr;
  }
  return window_;
}

// Reads the window's state at the moment of the call, from window_ as WaitForWindow left it.
TWindowFacts TPlayer::Facts() const {
  TWindowFacts facts;
  wchar_t caption[512] = {};
  const int length = ::GetWindowTextW(window_, caption, 512);
  // The buffer of 512 holds at most 511 characters; a zero return, for an empty caption or an
  // error, gives an empty caption.
  facts.Caption.assign(caption, static_cast<std::size_t>(length > 0 ? length : 0));
  RECT rect{};
  ::GetWindowRect(window_, &rect);
  facts.Bounds = Bounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  facts.Maximized = ::IsZoomed(window_) != FALSE;
  facts.Minimized = ::IsIconic(window_) != FALSE;
  facts.Visible = ::IsWindowVisible(window_) != FALSE;
  facts.Style = ::GetWindowLongPtrW(window_, GWL_STYLE);
  return facts;
}

// The timeout is narrowed to DWORD milliseconds; on a failed wait exitCode is left as the caller
// set it.
bool TPlayer::WaitForExit(std::chrono::milliseconds timeout, DWORD& exitCode) {
  if (::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return false;
  ::GetExitCodeProcess(process_.hProcess, &exitCode);
  return true;
}

// A zero wait that times out means the process handle is not yet signalled, so the process still
// runs.
bool TPlayer::Running() const { return ::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

// Does not wait for the message to be handled; window_ must have been set by WaitForWindow.
void TPlayer::Post(UINT message, WPARAM wParam, LPARAM lParam) const {
  ::PostMessageW(window_, message, wParam, lParam);
}

// The lParam carries repeat count 1 and the scan code in bits 16 to 23; key up adds bit 30 (the
// key was down) and bit 31 (it is being released).
void TPlayer::PostKey(WORD virtualKey) const {
  const UINT scanCode = ::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
  Post(WM_KEYDOWN, virtualKey, 1 | (static_cast<LPARAM>(scanCode) << 16));
  Post(WM_KEYUP, virtualKey, 1 | (static_cast<LPARAM>(scanCode) << 16) | (LPARAM{1} << 30) | (LPARAM{1} << 31));
}

// Each round posts the next marker letter and waits for a log line ending in FormKeyPress[marker],
// failing on timeout. Markers advance A, B, C across calls, so each round waits for a line no
// earlier call produced.
bool TPlayer::Settle(const std::string& logFile) {
  // Two rounds: a character that a key message of the first round produces is queued behind
  // the first marker.
  for (int round = 0; round < 2; ++round) {
    const char marker = nextMarker_++;
    Post(WM_CHAR, static_cast<WPARAM>(marker), 0);
    const std::string line = std::string("FormKeyPress[") + marker + "]";
    if (!WaitUntil([&] { return LogContains(logFile, line) || !Running(); })) return false;
  }
  return Running();
}

// Splits only at CR LF, so a lone CR or LF stays inside a line; a trailing CR LF adds no empty
// line, and a missing or empty file gives no lines. For example "a\r\nb" gives "a" and "b".
std::vector<std::string> ReadLogLines(const std::string& logFile) {
  std::ifstream in(logFile, std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));  // an unterminated last line shows up as it is
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// True when any line ends with message, so the timestamp before it does not matter; an empty
// message matches as soon as the file has any line.
bool LogContains(const std::string& logFile, const std::string& message) {
  for (const std::string& line : ReadLogLines(logFile)) {
    if (line.size() >= message.size() && line.compare(line.size() - message.size(), message.size(), message) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace leafmark::test
