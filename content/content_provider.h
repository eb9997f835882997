// TContentProvider: plays one download's bytes towards the runtime's bind-status callback,
// buffering what arrives before the callback is known.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <urlmon.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "content/content_provider_interface.h"
#include "win/com_object.h"

namespace leafmark::content {

// A new provider and the IStream facade through which its content is written. The facade
// holds the provider; releasing the facade's last reference finishes the download.
struct TNewContentProvider {
  com::TComPtr<IContentProvider> provider;
  com::TComPtr<IStream> stream;
};
TNewContentProvider CreateContentProvider();

// What is decided under the lock is sent outside it: the runtime's callback may wait for
// another thread that waits for this lock, or pump messages and come back in. Notifications
// go out in the order they were decided, each once, from whichever thread is sending at the
// time (the one that decided them, unless another is already sending).
class TContentProvider final : public com::TComObject<IContentProvider> {
 public:
  TContentProvider() = default;

  HRESULT STDMETHODCALLTYPE SetBindStatusCallback(IBindStatusCallback* callback) noexcept override;
  HRESULT STDMETHODCALLTYPE HasData() noexcept override;
  HRESULT STDMETHODCALLTYPE Finish() noexcept override;
  HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG count, ULONG* written) noexcept override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) noexcept override;
  HRESULT STDMETHODCALLTYPE DeliverStream(IStream* content, ULONG size) noexcept override;

 private:
  struct TNotice {
    enum class TKind { Response, Start, Data, Stop } kind;
    std::wstring headers{};          // Response
    com::TComPtr<IStream> data{};    // Data: the medium, at position 0
    ULONG size = 0;                  // Data
    std::uint64_t ticket = 0;        // Data: tells the writer its own notification's result
  };

  // Each runs with lock_ held and only decides what to send.
  void QueueResponseHeaders();
  void EnsureStarted();
  std::uint64_t QueueData(com::TComPtr<IStream> data, ULONG size);
  void QueueStopOnce();
  void Fail(HRESULT failure);
  // Without the lock: sends what is queued unless another call is sending already. The
  // result of the data notification with ticket when this call sent it, else S_OK.
  HRESULT SendQueued(std::uint64_t ticket = 0) noexcept;
  HRESULT Send(IBindStatusCallback& callback, const TNotice& notice) noexcept;

  std::mutex lock_;
  com::TComPtr<IStream> buffer_;  // made at the first byte written before attachment
  ULONG bufferedSize_ = 0;
  bool holding_ = false;          // written before attachment, not yet delivered
  bool started_ = false;
  com::TComPtr<IBindStatusCallback> callback_;
  bool dataWritten_ = false;      // stored, also an empty write
  bool finished_ = false;
  bool stopQueued_ = false;
  HRESULT failure_ = S_OK;        // the first write or notification that failed
  std::int64_t contentLength_ = -1;
  std::deque<TNotice> queue_;
  bool sending_ = false;
  std::uint64_t nextTicket_ = 1;
};

// A new memory stream (ole32), its memory freed with it.
com::TComPtr<IStream> CreateMemoryIStream();

}  // namespace leafmark::content
