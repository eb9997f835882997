// Fetching a movie or image the way the runtime does: a path with CreateFileW and ReadFile, a
// URL through a URL moniker bound to storage with a bind-status callback of our own. Both go
// through this module's import slots, which a host may have bound to its own replacements.
#pragma once

#include <windows.h>
#include <urlmon.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "com_object.h"

namespace standin {

// The most bytes one fetch takes; a source that goes on is cut off with an error.
inline constexpr std::size_t kMaxFetchBytes = 64u << 20;

// What a fetch has delivered so far. The fetch may run on a thread of its own and hear from
// its host on yet another: every change is made under the lock. Once Finished, nothing
// changes any more, and the fields may be read without it.
struct TFetchResult {
  std::vector<std::uint8_t> Bytes;
  // When set, the bytes are only counted (Count), not kept, and no limit applies: for the
  // timed reads of large files.
  bool CountOnly = false;
  std::uint64_t Count = 0;  // every byte that arrived
  bool Finished = false;
  std::string Error;  // empty unless the fetch failed
  const char* Via = "";  // "file" or "moniker": which way the bytes came
  // The system time at which the first bytes arrived, in microseconds since 1970 UTC; 0 until
  // then. It tells how long after a process started its movie reached the runtime.
  std::int64_t FirstByteTime = 0;
  // Called on the thread that made the change, whenever bytes arrive or the fetch ends; set
  // before the fetch starts.
  std::function<void()> Changed;
  std::wstring Url;  // as fetched, for the trace

  void Append(const std::uint8_t* data, std::size_t size);  // an Error once over the limit
  void Finish(std::string error);
  bool IsFinished() const;
  // How much has come, and its first bytes (up to 8), while it comes.
  struct TProgress {
    std::size_t Size = 0;
    std::uint8_t Head[8] = {};
    bool Finished = false;
  };
  TProgress Progress() const;
  // Given up by whoever asked for it: a fetch still going is stopped where it is.
  void Cancel();
  bool Cancelled() const;
  // "received" (or the failure) has been traced, on the thread that fetched: the stage may
  // act on it.
  std::atomic<bool> Delivered{false};

 private:
  mutable std::mutex lock_;
  bool cancelled_ = false;
};

// Traces how a finished fetch ended: "fetch <url> via= error=" for a failure, then
// "received <url> bytes= md5= via= time=" when bytes came.
void TraceFetched(const TFetchResult& result) noexcept;

// The system time in microseconds since 1970 UTC, as precisely as the system keeps it.
std::int64_t SystemMicroseconds() noexcept;

// Reads the file at path whole into result and finishes it. False, with result untouched,
// when the file cannot be opened (the caller may try the path as a URL).
bool ReadWholeFile(const std::wstring& path, TFetchResult& result);

// The bind-status callback of one URL fetch, which answers the asynchronous, pulled bind and
// reads OnDataAvailable by its contract: the size is the total so far, each stream is read
// until S_FALSE or E_PENDING, and the notification flagged BSCF_LASTDATANOTIFICATION ends the
// data (data after it is an error of the host). OnStopBinding ends the fetch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TUrlFetch final : public TComObject<IBindStatusCallback> {
 public:
  // Starts fetching url into result (which may finish during the call).
  static void Start(const std::wstring& url, std::shared_ptr<TFetchResult> result, TComRef<TUrlFetch>& fetch);
  // The callback alone, bound to nothing yet: Start's first step, and a way for tests to play
  // a host's notifications to it.
  static void Create(std::shared_ptr<TFetchResult> result, TComRef<TUrlFetch>& fetch);
  // Stops a binding that is still going (IBinding::Abort when the host gave one); the result
  // no longer changes. Traces "abort <url> via=moniker binding=<yes|no> [hr=]". Called on the
  // thread that started the fetch.
  void Abort() noexcept;

  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD reserved, IBinding* binding) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPriority(LONG* priority) noexcept override;
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD reserved) noexcept override;
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode,
                                       LPCWSTR statusText) noexcept override;
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT result, LPCWSTR error) noexcept override;
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* flags, BINDINFO* info) noexcept override;
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format,
                                            STGMEDIUM* medium) noexcept override;
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID iid, IUnknown* object) noexcept override;

 private:
  explicit TUrlFetch(std::shared_ptr<TFetchResult> result) : result_(std::move(result)) {}
  ~TUrlFetch() override = default;

  void ReadAll(IStream* stream, const std::shared_ptr<TFetchResult>& result);
  void Finish(std::string error);
  void Notify(const std::shared_ptr<TFetchResult>& result);
  std::shared_ptr<TFetchResult> Result() const;

  // The host may notify on any thread: the result and the binding are taken under the lock,
  // and no call leaves this object while it is held.
  mutable SRWLOCK lock_ = SRWLOCK_INIT;
  std::shared_ptr<TFetchResult> result_;  // nil once finished or aborted
  TComRef<IBinding> binding_;
  bool dataEnded_ = false;  // BSCF_LASTDATANOTIFICATION has come
};
#pragma GCC diagnostic pop

}  // namespace standin
