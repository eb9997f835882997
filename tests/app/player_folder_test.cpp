// A book opens its own archive, and writes its log beside itself, from a folder whose name has
// letters outside the system code page; a log goes into a folder deeper than 260 characters.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/app/player_process.h"

namespace leafmark::test {
namespace {

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }  // ASCII paths

// A wide path the file functions take at any length.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

// Folders made below a test directory, and the files put into them, removed again deepest
// first (the test directory's own cleanup may not reach that deep).
class TFolders {
 public:
  explicit TFolders(const std::wstring& base) : path_(base) {}
  ~TFolders() {
    for (auto file = files_.rbegin(); file != files_.rend(); ++file) ::DeleteFileW(Long(*file).c_str());
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
      ::RemoveDirectoryW(Long(*folder).c_str());
    }
  }
  TFolders(const TFolders&) = delete;
  TFolders& operator=(const TFolders&) = delete;

  bool Enter(const std::wstring& name) {
    Remember(name);
    return ::CreateDirectoryW(Long(path_).c_str(), nullptr) != FALSE;
  }
  // A folder someone else makes, removed with the others.
  void Remember(const std::wstring& name) {
    path_ += L"\\" + name;
    folders_.push_back(path_);
  }
  // The file's full path; it is removed with the folders.
  std::wstring File(const std::wstring& name) {
    files_.push_back(path_ + L"\\" + name);
    return files_.back();
  }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
  std::vector<std::wstring> folders_;
  std::vector<std::wstring> files_;
};

bool WideFileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(Long(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Chinese and Cyrillic in one name: no single-byte code page holds both.
const std::wstring kForeignName = L"\u4E66\u7C4D \u041A\u043D\u0438\u0433\u0438";

TEST(PlayerInAnyFolder, ABookInAFolderNamedOutsideTheCodePageReadsItselfAndLogsBesideItself) {
  const TTempDir dir;
  TFolders folders(Widen(dir.Path()));
  ASSERT_TRUE(folders.Enter(kForeignName)) << ::GetLastError();
  const std::wstring book = folders.File(L"book.exe");
  const std::wstring log = folders.File(L"book.log");
  const std::string written = WriteBook(dir, {{"ExeConfig.xml", ExeConfigXml("Found", "1", "600", "450")}});
  ASSERT_TRUE(::MoveFileW(Widen(written).c_str(), Long(book).c_str())) << ::GetLastError();

  // The log's bare name puts it beside the program.
  TPlayer player(book, {"-D", "-Fbook.log"}, dir.Path());
  ASSERT_TRUE(player.WaitForWindow());
  EXPECT_EQ(player.Facts().Caption, L"Found");  // the settings came from the book's own archive
  EXPECT_TRUE(WaitUntil([&] { return WideFileExists(log); }));
}

// A program cannot be started from a path of more than 260 characters (CreateProcess refuses
// it, under Wine as on Windows), but a log can be named there; its folders are made.
TEST(PlayerInAnyFolder, ALogDeeperThan260CharactersIsWritten) {
  const TTempDir dir;
  TFolders folders(Widen(dir.Path()));
  std::string logName = dir.Path();
  // Ten folders of 30 letters, made by the player.
  for (int level = 0; level < 10; ++level) {
    folders.Remember(std::wstring(30, L'd'));
    logName += "\\" + std::string(30, 'd');
  }
  logName += "\\book.log";
  ASSERT_GT(logName.size(), 300u);
  const std::wstring log = folders.File(L"book.log");

  TPlayer player(WriteBook(dir, {{"ExeConfig.xml", ExeConfigXml("Deep", "1", "600", "450")}}),
                 {"-D", "-F" + logName}, dir.Path());
  ASSERT_TRUE(player.WaitForWindow());
  EXPECT_TRUE(WaitUntil([&] { return WideFileExists(log); }));
}

}  // namespace
}  // namespace leafmark::test
