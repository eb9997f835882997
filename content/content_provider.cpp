// The download engine: buffering before attachment, then headers, OnStartBinding, one
// OnDataAvailable per write and OnStopBinding towards the runtime's callback.
#include "content/content_provider.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "content/content_provider_stream.h"
#include "content/debug_trace.h"
#include "win/unique_any.h"

namespace leafmark::content {
namespace {

// Every notification of a download is both the first and the last.
constexpr DWORD kDataFlags = BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION;

void Rewind(IStream& stream) {
  LARGE_INTEGER zero{};
  stream.Seek(zero, STREAM_SEEK_SET, nullptr);
}

std::wstring ResponseHeaders(std::int64_t contentLength) {
  // The low 32 bits as a signed number: a length never set reads -1.
  const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(contentLength));
  return L"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_wstring(low) + L"\r\n";
}

// The bytes stored whole in stream, or the failure. An empty write needs no bytes (and may
// come without a buffer).
HRESULT Store(IStream& stream, const void* data, ULONG count) {
  if (count == 0) return S_OK;
  ULONG stored = 0;
  const HRESULT result = stream.Write(data, count, &stored);
  if (FAILED(result)) return result;
  return stored == count ? S_OK : STG_E_MEDIUMFULL;
}

// What a notification that did not answer S_OK leaves as the download's failure.
HRESULT AsFailure(HRESULT result) { return FAILED(result) ? result : E_FAIL; }

}  // namespace

com::TComPtr<IStream> CreateMemoryIStream() {
  com::TComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put())) || !stream) {
    throw std::runtime_error("Cannot create a memory stream");
  }
  return stream;
}

TNewContentProvider CreateContentProvider() {
  TNewContentProvider created;
  created.provider = com::MakeCom<TContentProvider, IContentProvider>();
  created.stream = com::MakeCom<TContentProviderStream, IStream>(created.provider);
  return created;
}

void TContentProvider::QueueResponseHeaders() {
  if (!callback_) return;
  queue_.push_back({.kind = TNotice::TKind::Response, .headers = ResponseHeaders(contentLength_)});
}

void TContentProvider::EnsureStarted() {
  if (started_) return;
  QueueResponseHeaders();
  queue_.push_back({.kind = TNotice::TKind::Start});
  started_ = true;
}

std::uint64_t TContentProvider::QueueData(com::TComPtr<IStream> data, ULONG size) {
  const std::uint64_t ticket = nextTicket_++;
  queue_.push_back({.kind = TNotice::TKind::Data, .data = std::move(data), .size = size, .ticket = ticket});
  return ticket;
}

void TContentProvider::QueueStopOnce() {
  if (stopQueued_) return;
  EnsureStarted();
  queue_.push_back({.kind = TNotice::TKind::Stop});
  stopQueued_ = true;
}

void TContentProvider::Fail(HRESULT failure) {
  if (SUCCEEDED(failure_)) failure_ = failure;
}

HRESULT TContentProvider::Send(IBindStatusCallback& callback, const TNotice& notice) noexcept {
  switch (notice.kind) {
    case TNotice::TKind::Response: {
      com::TComPtr<IHttpNegotiate> negotiate;
      if (FAILED(callback.QueryInterface(__uuidof(IHttpNegotiate), negotiate.PutVoid())) || !negotiate) {
        return S_OK;
      }
      // Not used, but it was allocated for us.
      win::TUniqueCoTaskMemory<wchar_t> additionalHeaders;
      negotiate->OnResponse(200, notice.headers.c_str(), nullptr, additionalHeaders.Put());
      return S_OK;
    }
    case TNotice::TKind::Start:
      callback.OnStartBinding(0, nullptr);
      return S_OK;
    case TNotice::TKind::Data: {
      FORMATETC format{};
      format.cfFormat = 0;
      format.ptd = nullptr;
      format.dwAspect = DVASPECT_CONTENT;
      format.lindex = -1;
      format.tymed = TYMED_ISTREAM;
      STGMEDIUM medium{};
      medium.tymed = TYMED_ISTREAM;
      medium.pstm = notice.data.Get();
      medium.pUnkForRelease = nullptr;
      const HRESULT notified = callback.OnDataAvailable(kDataFlags, notice.size, &format, &medium);
      char line[64];
      std::snprintf(line, sizeof line, "m_pBindStatusCallback.OnDataAvailable, hr = 0x%.8lx\\n",
                    static_cast<unsigned long>(notified));
      DebugTrace(line);
      return notified;
    }
    case TNotice::TKind::Stop:
      break;
  }
  return S_OK;
}

HRESULT TContentProvider::SendQueued(std::uint64_t ticket) noexcept {
  std::unique_lock guard(lock_);
  if (sending_) return S_OK;  // that call sends ours too, after what it is sending now
  sending_ = true;
  HRESULT mine = S_OK;
  while (!queue_.empty()) {
    TNotice notice = std::move(queue_.front());
    queue_.pop_front();
    const bool data = notice.kind == TNotice::TKind::Data;
    if (data && FAILED(failure_)) {
      // After a failed delivery nothing more reaches the runtime but the download's end.
      if (notice.ticket == ticket) mine = failure_;
      continue;
    }
    // Attached once and held until the provider goes.
    IBindStatusCallback* callback = callback_.Get();
    const HRESULT stopResult = failure_;
    guard.unlock();
    HRESULT result = S_OK;
    if (notice.kind == TNotice::TKind::Stop) {
      callback->OnStopBinding(stopResult, nullptr);
    } else {
      result = Send(*callback, notice);
    }
    notice.data.Reset();
    guard.lock();
    if (data) {
      if (result != S_OK) Fail(AsFailure(result));
      if (notice.ticket == ticket) mine = result;
    }
  }
  sending_ = false;
  return mine;
}

HRESULT TContentProvider::SetBindStatusCallback(IBindStatusCallback* callback) noexcept {
  return com::ComBoundary([&] {
    com::TComPtr<IBindStatusCallback> attached(callback);  // counted outside the lock
    {
      std::lock_guard guard(lock_);
      // Attached once: a second callback would take notifications the first is owed.
      if (callback_ || !attached) return S_OK;
      callback_ = std::move(attached);
      if (holding_) {
        com::TComPtr<IStream> held = buffer_ ? std::move(buffer_) : CreateMemoryIStream();
        holding_ = false;
        Rewind(*held);
        EnsureStarted();
        QueueData(std::move(held), bufferedSize_);
      }
      if (finished_ && (dataWritten_ || FAILED(failure_))) QueueStopOnce();
    }
    SendQueued();
    return S_OK;
  });
}

HRESULT TContentProvider::HasData() noexcept {
  std::lock_guard guard(lock_);
  if (FAILED(failure_)) return failure_;
  return dataWritten_ ? S_OK : S_FALSE;
}

HRESULT TContentProvider::Finish() noexcept {
  return com::ComBoundary([&] {
    {
      std::lock_guard guard(lock_);
      finished_ = true;
      if (callback_ && (dataWritten_ || FAILED(failure_))) QueueStopOnce();
    }
    SendQueued();
    return S_OK;
  });
}

HRESULT TContentProvider::Write(const void* data, ULONG count, ULONG* written) noexcept {
  if (written) *written = 0;
  return com::ComBoundary([&] {
    std::uint64_t ticket = 0;
    {
      std::lock_guard guard(lock_);
      // A download that failed takes nothing more; its end reports the failure.
      if (FAILED(failure_)) return S_OK;
      if (!callback_) {
        HRESULT stored = S_OK;
        if (count > 0 && !buffer_) stored = CreateStreamOnHGlobal(nullptr, TRUE, buffer_.Put());
        if (SUCCEEDED(stored)) stored = Store(*buffer_, data, count);
        if (FAILED(stored)) {
          Fail(stored);
          return S_OK;
        }
        dataWritten_ = holding_ = true;
        bufferedSize_ += count;
        if (written) *written = count;
        return S_OK;
      }
      com::TComPtr<IStream> piece;
      HRESULT stored = CreateStreamOnHGlobal(nullptr, TRUE, piece.Put());
      if (SUCCEEDED(stored)) stored = Store(*piece, data, count);
      if (FAILED(stored)) {
        Fail(stored);
        return S_OK;
      }
      Rewind(*piece);
      dataWritten_ = true;
      EnsureStarted();
      ticket = QueueData(std::move(piece), count);
    }
    // The writer learns of a refused notification only through the count; one that another
    // call is sending counts as written once stored.
    if (SendQueued(ticket) == S_OK && written) *written = count;
    return S_OK;
  });
}

HRESULT TContentProvider::SetSize(ULARGE_INTEGER size) noexcept {
  return com::ComBoundary([&] {
    {
      std::lock_guard guard(lock_);
      contentLength_ = static_cast<std::int64_t>(size.QuadPart);
      QueueResponseHeaders();
    }
    SendQueued();
    return S_OK;
  });
}

HRESULT TContentProvider::DeliverStream(IStream* content, ULONG size) noexcept {
  if (!content) return E_POINTER;
  return com::ComBoundary([&]() -> HRESULT {
    std::uint64_t ticket = 0;
    {
      std::lock_guard guard(lock_);
      if (FAILED(failure_)) return failure_;
      Rewind(*content);
      if (!callback_) {
        // Held like any write before attachment (only movies handed over come this early).
        if (!buffer_) {
          const HRESULT made = CreateStreamOnHGlobal(nullptr, TRUE, buffer_.Put());
          if (FAILED(made)) return made;
        }
        ULARGE_INTEGER copied{};
        ULARGE_INTEGER whole{};
        whole.QuadPart = size;
        const HRESULT stored = content->CopyTo(buffer_.Get(), whole, nullptr, &copied);
        if (FAILED(stored) || copied.QuadPart != size) {
          Fail(FAILED(stored) ? stored : STG_E_READFAULT);
          return failure_;
        }
        dataWritten_ = holding_ = true;
        bufferedSize_ += size;
        return S_OK;
      }
      dataWritten_ = true;
      EnsureStarted();
      ticket = QueueData(com::TComPtr<IStream>(content), size);
    }
    const HRESULT notified = SendQueued(ticket);
    return notified == S_OK ? S_OK : AsFailure(notified);
  });
}

}  // namespace leafmark::content
