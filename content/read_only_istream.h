// A read-only COM IStream over a byte stream: how a whole entry reaches the runtime without a
// copy of it.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <memory>
#include <mutex>

#include "base/stream.h"
#include "win/com_object.h"

namespace leafmark::content {

// Read, Seek, Stat and CopyTo go to the source, one at a time (the runtime may read on any
// thread); writing and resizing are refused with STG_E_ACCESSDENIED, the rest is E_NOTIMPL.
// Owns the source and frees it with the last reference.
class TReadOnlyIStream final : public com::TComObject<IStream> {
 public:
  explicit TReadOnlyIStream(std::unique_ptr<TStream> source);

  HRESULT STDMETHODCALLTYPE Read(void* data, ULONG count, ULONG* read) noexcept override;
  HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG count, ULONG* written) noexcept override;
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                 ULARGE_INTEGER* position) noexcept override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) noexcept override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                   ULARGE_INTEGER* written) noexcept override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD flags) noexcept override;
  HRESULT STDMETHODCALLTYPE Revert() noexcept override;
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                                       DWORD type) noexcept override;
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                                         DWORD type) noexcept override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) noexcept override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** copy) noexcept override;

 private:
  std::mutex lock_;
  std::unique_ptr<TStream> source_;
};

}  // namespace leafmark::content
