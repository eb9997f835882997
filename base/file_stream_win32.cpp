// File streams on Windows: 8-bit names in the system code page or wide names, full sharing for
// readers.
#include <windows.h>
#include <winternl.h>

#include "base/platform_files.h"
#include "base/stream.h"

namespace leafmark {

namespace {
// Reads GetLastError at the moment it runs, so it must be called before any other system call can
// replace the code it reports.
std::string LastErrorText() { return "Windows error " + std::to_string(::GetLastError()); }
}  // namespace

// The handle stays INVALID_HANDLE_VALUE until a constructor opens the file; the 8-bit name is kept
// only for error messages.
struct TFileStream::TImpl {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string name;
};

// The name goes to CreateFileA unchanged, read in the system code page. Read mode lets other
// processes read, write and delete the file meanwhile. Create mode truncates an existing file, and
// others may only read it.
TFileStream::TFileStream(const std::string& fileName, TMode mode) : impl_(std::make_unique<TImpl>()) {
  impl_->name = fileName;
  if (mode == TMode::Read) {
    impl_->handle = ::CreateFileA(fileName.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  } else {
    impl_->handle = ::CreateFileA(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (impl_->handle == INVALID_HANDLE_VALUE) {
    throw EStreamError("Cannot open file \"" + fileName + "\": " + LastErrorText());
  }
}

// The name is converted to the system code page only for error messages: characters the code page
// lacks are replaced, and a failed conversion leaves the name empty. The file itself is opened by
// its wide name, extended for long paths.
TFileStream::TFileStream(const std::wstring& fileName, TMode mode) : impl_(std::make_unique<TImpl>()) {
  const int size = static_cast<int>(fileName.size());
  const int needed = ::WideCharToMultiByte(CP_ACP, 0, fileName.data(), size, nullptr, 0, nullptr, nullptr);
  impl_->name.assign(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
  // The explicit length makes the conversion write no terminating null, so the string holds
  // exactly the converted characters.
  if (needed > 0) ::WideCharToMultiByte(CP_ACP, 0, fileName.data(), size, impl_->name.data(), needed, nullptr, nullptr);
  const std::wstring path = ExtendedLengthPath(fileName);
  if (mode == TMode::Read) {
    impl_->handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  } else {
    impl_->handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (impl_->handle == INVALID_HANDLE_VALUE) {
    throw EStreamError("Cannot open file \"" + impl_->name + "\": " + LastErrorText());
  }
}

std::unique_ptr<TFileStream> TFileStream::OpenOwnExecutable() {
  const std::wstring path = OwnExecutableWidePath();
  // An empty wide path means the module name could not be read in full, or at all.
  if (path.empty()) throw EStreamError("Cannot find the program's own file: " + LastErrorText());
  return std::make_unique<TFileStream>(path, TMode::Read);
}

TFileStream::~TFileStream() {
  // Closes the one handle the stream owns, so nothing stays open after the stream is destroyed.
  if (impl_->handle != INVALID_HANDLE_VALUE) ::CloseHandle(impl_->handle);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  // A request above 0x40000000 bytes is cut to that size per call. For a 3 GiB count, one call
  // returns at most 1 GiB, so a caller wanting everything has to loop, as ReadBuffer does.
  const DWORD want = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
  DWORD got = 0;
  if (!::ReadFile(impl_->handle, buffer, want, &got, nullptr)) {
    throw EStreamError("Read error in \"" + impl_->name + "\": " + LastErrorText());
  }
  // A successful read that returns 0 means the end of the file.
  return got;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  // The same per-call cap as in Read; a short count returned here is not an error.
  const DWORD want = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
  DWORD put = 0;
  if (!::WriteFile(impl_->handle, buffer, want, &put, nullptr)) {
    throw EStreamError("Write error in \"" + impl_->name + "\": " + LastErrorText());
  }
  return put;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // For example, Seek(-10, End) on a 100-byte file returns 90. Offsets past the end are accepted.
  // The returned value is always measured from the beginning.
  const DWORD method = origin == TSeekOrigin::Beginning ? FILE_BEGIN
                       : origin == TSeekOrigin::Current ? FILE_CURRENT
                                                        : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER at;
  if (!::SetFilePointerEx(impl_->handle, distance, &at, method)) {
    throw EStreamError("Seek error in \"" + impl_->name + "\": " + LastErrorText());
  }
  return at.QuadPart;
}

void TFileStream::Flush() {
  if (!::FlushFileBuffers(impl_->handle)) {
    throw EStreamError("Write error in \"" + impl_->name + "\": " + LastErrorText());
  }
}

// GetFileInformationByHandle would also ask the volume for its serial number, which costs
// far more than the rest put together (half a millisecond under Wine); the book's path
// already names its volume, so the size, the write time and the file number are asked alone.
TFileIdentity TFileStream::Identity() const {
  LARGE_INTEGER size{};
  FILETIME written{};
  if (!::GetFileSizeEx(impl_->handle, &size) || !::GetFileTime(impl_->handle, nullptr, nullptr, &written)) {
    throw EStreamError("Cannot read the state of \"" + impl_->name + "\": error " + std::to_string(::GetLastError()));
  }
  // The file number (FileInternalInformation); 0 where the file system has none.
  constexpr auto kFileInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);
  LARGE_INTEGER fileNumber{};
  IO_STATUS_BLOCK status{};
  // A negative NTSTATUS is a failure; the file number then counts as 0, and the other fields are
  // still returned.
  if (::NtQueryInformationFile(impl_->handle, &status, &fileNumber, sizeof fileNumber, kFileInternalInformation) < 0) {
    fileNumber.QuadPart = 0;
  }
  // File times count 100 ns from 1601-01-01.
  constexpr std::int64_t kFrom1601To1970 = 116444736000000000;
  // The two 32-bit halves are joined into one count of 100 ns ticks.
  const auto writtenAt = static_cast<std::int64_t>(static_cast<std::uint64_t>(written.dwHighDateTime) << 32 |
                                                   written.dwLowDateTime);
  // Volume stays 0. For the time, a write at exactly kFrom1601To1970 ticks gives 0 ns, and one
  // tick later gives 100 ns.
  return {0, static_cast<std::uint64_t>(fileNumber.QuadPart), size.QuadPart, (writtenAt - kFrom1601To1970) * 100};
}

}  // namespace leafmark
