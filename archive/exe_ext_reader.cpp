// The book reader: trailer and digest checks on construction, entry copies on request.
#include "archive/exe_ext_reader.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "base/platform_files.h"
#include "base/text_trim.h"

namespace leafmark {

namespace {

bool NamesOwnExecutable(const std::string& archiveFile) { return TrimBlanksAndControls(archiveFile).empty(); }

// The program's own file by the system's own name for it: a folder name with characters
// outside the system code page, or a path longer than 8-bit names may be, still opens.
std::unique_ptr<TFileStream> OpenForReading(const std::string& archiveFile) {
  if (NamesOwnExecutable(archiveFile)) return TFileStream::OpenOwnExecutable();
  return std::make_unique<TFileStream>(archiveFile, TFileStream::TMode::Read);
}

}  // namespace

std::string BookFileName(const std::string& archiveFile) {
  return NamesOwnExecutable(archiveFile) ? OwnExecutablePath() : archiveFile;
}

// Another process may hold the book open without sharing for a moment (an installer, a
// virus scanner): keep trying for five seconds before giving up.
std::unique_ptr<TFileStream> OpenBookFile(const std::string& archiveFile) {
  if (!NamesOwnExecutable(archiveFile) && !FileExists(archiveFile)) return nullptr;
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  while (Clock::now() - started < std::chrono::seconds(5)) {
    try {
      return OpenForReading(archiveFile);
    } catch (const EStreamError&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  return nullptr;
}

void CopyFileRange(TStream& file, std::int64_t offset, std::int64_t size, TStream& out) {
  if (size <= 0) return;
  file.SetPosition(offset);
  // One buffer as large as the entry, up to 60 MiB: a typical entry is one read, one write.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(size, kEntryCopyBufferLimit)));
  while (size > 0) {
    const std::int64_t n = std::min(size, static_cast<std::int64_t>(buffer.size()));
    file.ReadBuffer(buffer.data(), n);
    out.WriteBuffer(buffer.data(), n);
    size -= n;
  }
}

TExeExtReader::TExeExtReader(const std::string& archiveFile) {
  FileName = BookFileName(archiveFile);
  ownExecutable_ = NamesOwnExecutable(archiveFile);
  const std::unique_ptr<TFileStream> file = OpenBookFile(archiveFile);
  if (!file) return;

  const TExtentLayout layout = ReadExtentLayout(*file);
  if (layout.Count > 0 && layout.HasDigest()) VerifyExtentDigest(*file, layout);
  Count = layout.Count;
  Sizes = layout.Sizes;
  DataStart = layout.DataStart;
}

void TExeExtReader::ReadEntry(std::int32_t index, TStream& stream) const {
  if (index < 0 || index >= Count) throw EExtentError(kErrorIndexMessage);
  const std::unique_ptr<TFileStream> file = OpenForReading(ownExecutable_ ? std::string() : FileName);
  CopyFileRange(*file, EntryOffset(DataStart, Sizes, index), Sizes[static_cast<std::size_t>(index)], stream);
}

std::string TExeExtReader::ReadEntryText(std::int32_t index) const {
  TMemoryStream text;
  ReadEntry(index, text);
  return text.Text();
}

}  // namespace leafmark
