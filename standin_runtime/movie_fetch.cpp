/*
 * TFetchResult is the lock-guarded record that one fetch fills: its bytes (or only a count),
 * first-byte time, error, and finished and cancelled flags. Append, Finish and Cancel may be
 * called from any thread. ReadWholeFile fills it from a file synchronously. TUrlFetch fills it as
 * the bind status callback of a URL moniker: it keeps the binding from OnStartBinding, reads the
 * stream in OnDataAvailable, and finishes on the last data notification, OnStopBinding or Abort.
 * TUrlFetch::Finish and Abort move result_ out under the lock, so a result is finished once and
 * later callbacks find nothing to do.
 */
#include "movie_fetch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "md5.h"
#include "trace.h"

namespace standin {

namespace {

// 64 KiB read buffer, used for both files and streams.
constexpr DWORD kChunk = 64 * 1024;

std::string HResultText(const char* what, HRESULT result) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed with 0x%08lX", what, static_cast<unsigned long>(result));
  return text;
}

class TFileHandle {
 public:
  explicit TFileHandle(HANDLE handle) : handle_(handle) {}
  ~TFileHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

using TPreciseTime = void(WINAPI*)(FILETIME*);

// Windows 8 and later keep the time to the microsecond; Windows 7 only to its clock tick.
TPreciseTime PreciseTimeFunction() noexcept {
  // kernel32 is always loaded in a process. Looking the function up at run time lets the module
  // load where it is absent.
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const FARPROC found = kernel ? GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime") : nullptr;
  return reinterpret_cast<TPreciseTime>(reinterpret_cast<void (*)()>(found));
}

}  // namespace

std::int64_t SystemMicroseconds() noexcept {
  // Resolved once, on the first call.
  static const TPreciseTime precise = PreciseTimeFunction();
  FILETIME now{};
  if (precise) {
    precise(&now);
  } else {
    GetSystemTimeAsFileTime(&now);
  }
  // Example: ticks of 116444736010000000, one second after 1970, give (10000000) / 10 = 1000000
  // microseconds.
  const std::int64_t ticks = static_cast<std::int64_t>(static_cast<std::uint64_t>(now.dwHighDateTime) << 32 |
                                                       now.dwLowDateTime);
  constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000;
  return (ticks - kTicksFrom1601To1970) / 10;
}

// The limit test is written as size <= kMaxFetchBytes - Bytes.size() so the sum cannot overflow. A
// chunk that does not fit is dropped whole: with 10 bytes of room left, a 64 KiB chunk adds
// nothing and finishes the result. Finish is called after the lock is released because std::mutex
// is not recursive. With CountOnly no limit applies.
void TFetchResult::Append(const std::uint8_t* data, std::size_t size) {
  {
    std::lock_guard guard(lock_);
    if (Finished) return;
    if (size > 0 && FirstByteTime == 0) FirstByteTime = SystemMicroseconds();
    if (CountOnly) {
      Count += size;
      return;
    }
    if (size <= kMaxFetchBytes - Bytes.size()) {
      Bytes.insert(Bytes.end(), data, data + size);
      Count += size;
      return;
    }
  }
  Finish("more than " + std::to_string(kMaxFetchBytes) + " bytes");
}

// The first call wins; later ones keep its error.
void TFetchResult::Finish(std::string error) {
  std::lock_guard guard(lock_);
  if (Finished) return;
  Error = std::move(error);
  Finished = true;
}

bool TFetchResult::IsFinished() const {
  std::lock_guard guard(lock_);
  return Finished;
}

TFetchResult::TProgress TFetchResult::Progress() const {
  std::lock_guard guard(lock_);
  TProgress progress;
  progress.Size = Bytes.size();
  // Head gets as many of the first bytes as fit, fewer when less has arrived.
  std::memcpy(progress.Head, Bytes.data(), std::min<std::size_t>(Bytes.size(), sizeof progress.Head));
  progress.Finished = Finished;
  return progress;
}

void TFetchResult::Cancel() {
  std::lock_guard guard(lock_);
  cancelled_ = true;
}

bool TFetchResult::Cancelled() const {
  std::lock_guard guard(lock_);
  return cancelled_;
}

// An error writes a "fetch" line, plus a "received" line only if some bytes came. Success writes
// only "received", even for zero bytes.
void TraceFetched(const TFetchResult& result) noexcept {
  try {
    if (!result.Error.empty()) {
      TTraceLine("fetch").Word(Utf8(result.Url)).Text("via", result.Via).Text("error", result.Error).Write();
    }
    if (result.Error.empty() || !result.Bytes.empty()) {
      TTraceLine("received")
          .Word(Utf8(result.Url))
          .Number("bytes", static_cast<std::int64_t>(result.Bytes.size()))
          .Text("md5", Md5Hex(result.Bytes))
          .Text("via", result.Via)
          .Number("time", result.FirstByteTime)
          .Write();
    }
  } catch (...) {
    // Out of memory for a trace line: the fetch's result stands.
  }
}

// Returns false only when the file cannot be opened, leaving result untouched so the caller can
// try the path as a URL. Once the file is open it always returns true, with the result finished by
// end of file, a read error or a cancel.
bool ReadWholeFile(const std::wstring& path, TFetchResult& result) {
  TFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) return false;
  result.Via = "file";
  std::vector<std::uint8_t> chunk(kChunk);
  // Append may finish the result at the size limit, which ends the loop.
  while (!result.IsFinished()) {
    if (result.Cancelled()) {
      TTraceLine("abort").Word(Utf8(result.Url)).Text("via", "file").Write();
      result.Finish("cancelled");
      break;
    }
    DWORD read = 0;
    if (!ReadFile(file.Get(), chunk.data(), kChunk, &read, nullptr)) {
      result.Finish("ReadFile failed with error " + std::to_string(GetLastError()));
      break;
    }
    // A read of zero bytes on a synchronous handle is the end of the file.
    if (read == 0) {
      result.Finish({});
      break;
    }
    result.Append(chunk.data(), read);
  }
  return true;
}

void TUrlFetch::Create(std::shared_ptr<TFetchResult> result, TComRef<TUrlFetch>& fetch) {
  result->Via = "moniker";
  auto* created = new TUrlFetch(std::move(result));
  fetch.Reset(created);
  created->Release();  // the count of one is now fetch's
}

// Any failure during setup finishes the result with the name of the failing call. Because Finish
// notifies, the download thread wakes and delivers it.
void TUrlFetch::Start(const std::wstring& url, std::shared_ptr<TFetchResult> result, TComRef<TUrlFetch>& fetch) {
  Create(std::move(result), fetch);
  TUrlFetch* created = fetch.Get();

  TComRef<IMoniker> moniker;
  HRESULT hr = CreateURLMoniker(nullptr, url.c_str(), moniker.Put());
  if (FAILED(hr) || !moniker.Get()) return created->Finish(HResultText("CreateURLMoniker", hr));
  TComRef<IBindCtx> context;
  hr = CreateBindCtx(0, context.Put());
  if (FAILED(hr)) return created->Finish(HResultText("CreateBindCtx", hr));
  TComRef<IBindStatusCallback> previous;
  // Makes this object the callback of the new bind context; previous receives any callback that
  // was already registered on it.
  hr = RegisterBindStatusCallback(context.Get(), created, previous.Put(), 0);
  if (FAILED(hr)) return created->Finish(HResultText("RegisterBindStatusCallback", hr));

  TComRef<IStream> stream;
  hr = moniker.Get()->BindToStorage(context.Get(), nullptr, IID_IStream, reinterpret_cast<void**>(stream.Put()));
  if (FAILED(hr)) return created->Finish(HResultText("BindToStorage", hr));
  // A binding that finished at once may hand the whole content over as the result.
  if (hr == S_OK && stream.Get()) {
    // Null when the callbacks already finished the result during BindToStorage.
    if (const auto current = created->Result()) {
      created->ReadAll(stream.Get(), current);
      created->Finish({});
    }
  }
}

// Copied under the lock because Finish or Abort on another thread may move result_ out.
std::shared_ptr<TFetchResult> TUrlFetch::Result() const {
  AcquireSRWLockShared(&lock_);
  std::shared_ptr<TFetchResult> result = result_;
  ReleaseSRWLockShared(&lock_);
  return result;
}

// Taking result_ out first means no later callback finishes or appends to it. The binding gets its
// own reference so that it stays valid outside the lock while OnStopBinding may reset binding_.
// The binding is called without lock_ held, since it may call back into this object. A result that
// is already finished is neither traced nor finished again.
void TUrlFetch::Abort() noexcept {
  AcquireSRWLockExclusive(&lock_);
  const std::shared_ptr<TFetchResult> result = std::move(result_);
  IBinding* binding = binding_.Get();
  if (binding) binding->AddRef();
  ReleaseSRWLockExclusive(&lock_);
  if (!result || result->IsFinished()) {
    if (binding) binding->Release();
    return;
  }
  const HRESULT aborted = binding ? binding->Abort() : S_OK;
  try {
    TTraceLine line("abort");
    line.Word(Utf8(result->Url)).Text("via", "moniker").YesNo("binding", binding != nullptr);
    if (binding) line.Hex("hr", static_cast<DWORD>(aborted), 8);
    line.Write();
  } catch (...) {
  }
  if (binding) binding->Release();
  result->Finish("aborted");
  AcquireSRWLockExclusive(&lock_);
  binding_.Reset(nullptr);
  ReleaseSRWLockExclusive(&lock_);
}

// The host's binding, kept until the binding stops so that a fetch given up can be aborted.
HRESULT TUrlFetch::OnStartBinding(DWORD, IBinding* binding) noexcept {
  AcquireSRWLockExclusive(&lock_);
  IBinding* old = binding_.Get();
  if (old) old->AddRef();
  binding_.Reset(binding);
  ReleaseSRWLockExclusive(&lock_);
  if (old) old->Release();
  return S_OK;
}

HRESULT TUrlFetch::GetPriority(LONG*) noexcept { return E_NOTIMPL; }
HRESULT TUrlFetch::OnLowResource(DWORD) noexcept { return S_OK; }
HRESULT TUrlFetch::OnProgress(ULONG, ULONG, ULONG, LPCWSTR) noexcept { return S_OK; }

// Clears the binding so a later Abort makes no call on a stopped binding. If the last data
// notification or Abort already finished the result, result_ is empty and Finish does nothing.
HRESULT TUrlFetch::OnStopBinding(HRESULT result, LPCWSTR) noexcept {
  AcquireSRWLockExclusive(&lock_);
  IBinding* binding = binding_.Get();
  if (binding) binding->AddRef();
  binding_.Reset(nullptr);
  ReleaseSRWLockExclusive(&lock_);
  if (binding) binding->Release();
  try {
    Finish(SUCCEEDED(result) ? std::string() : HResultText("the binding", result));
  } catch (...) {
    // Out of memory for the message: the fetch stays unfinished rather than crash the host.
  }
  return S_OK;
}

// Asynchronous with pulled data: OnDataAvailable reads the stream itself. Only the caller's cbSize
// bytes are cleared, never more than this BINDINFO, and cbSize is restored afterwards.
HRESULT TUrlFetch::GetBindInfo(DWORD* flags, BINDINFO* info) noexcept {
  if (!flags || !info) return E_INVALIDARG;
  *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA;
  const ULONG size = info->cbSize;
  std::memset(info, 0, size < sizeof *info ? size : sizeof *info);
  info->cbSize = size;
  info->dwBindVerb = BINDVERB_GET;
  return S_OK;
}

HRESULT TUrlFetch::OnDataAvailable(DWORD flags, DWORD, FORMATETC*, STGMEDIUM* medium) noexcept {
  const std::shared_ptr<TFetchResult> result = Result();
  if (!result) return S_OK;
  AddRef();  // the owner may let go of this fetch while it is told of the data
  try {
    AcquireSRWLockExclusive(&lock_);
    const bool afterEnd = dataEnded_;
    // Read and set under the lock because notifications may arrive on another thread.
    if (flags & BSCF_LASTDATANOTIFICATION) dataEnded_ = true;
    ReleaseSRWLockExclusive(&lock_);
    if (afterEnd) {
      // The data had ended with the last notification: a host that sends more has broken the
      // contract, and what it sends is not taken.
      TTraceLine("fetch")
          .Word(Utf8(result->Url))
          .Text("via", "moniker")
          .Text("error", "OnDataAvailable after the last data notification")
          .Write();
    } else {
      // Only a stream medium is read; any other medium is ignored.
      if (medium && medium->tymed == TYMED_ISTREAM && medium->pstm) ReadAll(medium->pstm, result);
      // The last notification's data is all there is; OnStopBinding only confirms it.
      if (flags & BSCF_LASTDATANOTIFICATION) result->Finish({});
      Notify(result);
    }
  } catch (...) {
    // An exception from reading or tracing aborts the fetch rather than escape into the host's
    // binding.
    Abort();
  }
  Release();
  return S_OK;
}

HRESULT TUrlFetch::OnObjectAvailable(REFIID, IUnknown*) noexcept { return S_OK; }

// Reads until the stream has nothing more for now (E_PENDING) or at all (S_FALSE, or a read
// of nothing), whatever the size announced: that is the total so far, not this piece's.
void TUrlFetch::ReadAll(IStream* stream, const std::shared_ptr<TFetchResult>& result) {
  std::vector<std::uint8_t> chunk(kChunk);
  // The loop also ends when Append finishes the result at the limit.
  while (!result->IsFinished()) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(chunk.data(), kChunk, &read);
    if (read > 0) result->Append(chunk.data(), read);
    if (hr != S_OK || read == 0) break;
  }
  if (result->IsFinished() && !result->Error.empty()) {
    // Over the limit: nothing more is wanted.
    AcquireSRWLockShared(&lock_);
    IBinding* binding = binding_.Get();
    if (binding) binding->AddRef();
    ReleaseSRWLockShared(&lock_);
    if (binding) {
      binding->Abort();
      binding->Release();
    }
  }
}

// Moving result_ out hands the result over only once, whichever of OnDataAvailable, OnStopBinding
// or Start gets here first.
void TUrlFetch::Finish(std::string error) {
  AcquireSRWLockExclusive(&lock_);
  const std::shared_ptr<TFetchResult> result = std::move(result_);
  ReleaseSRWLockExclusive(&lock_);
  if (!result) return;
  result->Finish(std::move(error));
  Notify(result);
}

void TUrlFetch::Notify(const std::shared_ptr<TFetchResult>& result) {
  // Called with no lock held. TDownloadThread::Fetch sets Changed to signal its thread's wake
  // event.
  if (result->Changed) result->Changed();
}

}  // namespace standin
