// The recording bind-status callback.
#include "recording_callback.h"

#include <cstring>

namespace leafmark::content::test {

// When built without IHttpNegotiate, that interface is refused before the base lookup, so the
// binding sees a callback that lacks it. The out pointer is nulled first, as COM expects on
// failure.
HRESULT TRecordingCallback::QueryInterface(REFIID iid, void** object) noexcept {
  if (!withHttpNegotiate_ && iid == __uuidof(IHttpNegotiate)) {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  return TComObject::QueryInterface(iid, object);
}

void TRecordingCallback::Record(TBindEvent event) {
  // The thread is stamped here rather than by callers, so tests can check which thread delivered
  // each notification.
  event.thread = GetCurrentThreadId();
  {
    // The lock covers only the append. The hook then runs with it released, so a hook may call
    // Events() or trigger a nested notification without deadlocking on this non-recursive mutex.
    std::lock_guard guard(lock_);
    events_.push_back(event);
  }
  if (hook_) hook_(event);
}

HRESULT TRecordingCallback::OnStartBinding(DWORD, IBinding*) noexcept {
  Record({.name = "OnStartBinding"});
  return S_OK;
}

HRESULT TRecordingCallback::GetPriority(LONG* priority) noexcept {
  if (priority) *priority = THREAD_PRIORITY_NORMAL;
  return S_OK;
}

HRESULT TRecordingCallback::OnLowResource(DWORD) noexcept { return S_OK; }

HRESULT TRecordingCallback::OnProgress(ULONG, ULONG, ULONG, LPCWSTR) noexcept {
  Record({.name = "OnProgress"});
  return S_OK;
}

HRESULT TRecordingCallback::OnStopBinding(HRESULT result, LPCWSTR) noexcept {
  Record({.name = "OnStopBinding", .result = result});
  return S_OK;
}

HRESULT TRecordingCallback::GetBindInfo(DWORD* bindFlags, BINDINFO* bindInfo) noexcept {
  // As a downloading runtime asks: asynchronous, data pulled from the stream it is given.
  if (bindFlags) *bindFlags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA;
  if (bindInfo) {
    // Only as many bytes as the caller's cbSize declares are cleared. cbSize is then written back,
    // because the memset zeroed it too.
    const ULONG size = bindInfo->cbSize;
    std::memset(bindInfo, 0, size);
    bindInfo->cbSize = size;
    bindInfo->dwBindVerb = BINDVERB_GET;
  }
  return S_OK;
}

HRESULT TRecordingCallback::OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format,
                                            STGMEDIUM* medium) noexcept {
  TBindEvent event{.name = "OnDataAvailable", .flags = flags, .size = size};
  // These flags only report whether the format and medium match the expected shape. Reading below
  // does not depend on them.
  event.exactFormat = format && format->cfFormat == 0 && format->ptd == nullptr &&
                      format->dwAspect == DVASPECT_CONTENT && format->lindex == -1 &&
                      format->tymed == TYMED_ISTREAM;
  event.exactMedium = medium && medium->tymed == TYMED_ISTREAM && medium->pstm &&
                      medium->pUnkForRelease == nullptr;
  // Reading starts from wherever the stream currently stands and continues until Read returns
  // anything but S_OK, or returns zero bytes. A final partial read, such as S_FALSE with 100
  // bytes, is still appended before the loop stops.
  if (medium && medium->tymed == TYMED_ISTREAM && medium->pstm) {
    // The pointer is kept for identity comparisons only. No reference is taken.
    event.stream = medium->pstm;
    char buffer[65536];
    for (;;) {
      ULONG read = 0;
      const HRESULT result = medium->pstm->Read(buffer, sizeof buffer, &read);
      event.bytes.append(buffer, read);
      if (result != S_OK || read == 0) break;
    }
  }
  Record(std::move(event));
  // The event is recorded before the configured result is returned, so a refused chunk still shows
  // up in Events().
  return dataResult_;
}

HRESULT TRecordingCallback::OnObjectAvailable(REFIID, IUnknown*) noexcept { return S_OK; }

HRESULT TRecordingCallback::BeginningTransaction(LPCWSTR, LPCWSTR, DWORD,
                                                 LPWSTR* additionalHeaders) noexcept {
  if (additionalHeaders) *additionalHeaders = nullptr;
  return S_OK;
}

HRESULT TRecordingCallback::OnResponse(DWORD responseCode, LPCWSTR responseHeaders, LPCWSTR,
                                       LPWSTR* additionalHeaders) noexcept {
  if (additionalHeaders) *additionalHeaders = nullptr;
  // A null header string is recorded as empty.
  Record({.name = "OnResponse",
          .responseCode = responseCode,
          .headers = responseHeaders ? responseHeaders : L""});
  return S_OK;
}

// A copy is returned, so callers can iterate over it while notifications keep arriving on other
// threads.
std::vector<TBindEvent> TRecordingCallback::Events() const {
  std::lock_guard guard(lock_);
  return events_;
}

std::string TRecordingCallback::Sequence() const {
  std::string sequence;
  for (const TBindEvent& event : Events()) {
    // The separator goes only between names, so no events gives "".
    if (!sequence.empty()) sequence += ' ';
    sequence += event.name;
  }
  return sequence;
}

std::string TRecordingCallback::CoreSequence() const {
  std::string sequence;
  for (const TBindEvent& event : Events()) {
    if (event.name == "OnResponse" || event.name == "OnProgress") continue;
    if (!sequence.empty()) sequence += ' ';
    sequence += event.name;
  }
  return sequence;
}

std::string TRecordingCallback::Bytes() const {
  std::string bytes;
  for (const TBindEvent& event : Events()) bytes += event.bytes;
  return bytes;
}

bool TRecordingCallback::Stopped() const {
  for (const TBindEvent& event : Events()) {
    if (event.name == "OnStopBinding") return true;
  }
  return false;
}

// Only the events are cleared. The hook and the data result stay as they were set.
void TRecordingCallback::Clear() {
  std::lock_guard guard(lock_);
  events_.clear();
}

}  // namespace leafmark::content::test
