// The read-only IStream over a byte stream.
#include "content/read_only_istream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace leafmark::content {

TReadOnlyIStream::TReadOnlyIStream(std::unique_ptr<TStream> source) : source_(std::move(source)) {}

HRESULT TReadOnlyIStream::Read(void* data, ULONG count, ULONG* read) noexcept {
  // Zeroed first so every return, the invalid-pointer one included, leaves a defined count; a null
  // buffer is accepted when count is 0.
  if (read) *read = 0;
  if (!data && count > 0) return STG_E_INVALIDPOINTER;
  return com::ComBoundary(
      [&] {
        // One lock serialises Read, Seek, CopyTo and Stat, which all use the same source and its
        // position.
        std::lock_guard guard(lock_);
        const std::int64_t got = source_->Read(data, count);
        if (read) *read = static_cast<ULONG>(got);
        // As a memory stream answers: S_OK also for a short read at the end.
        return S_OK;
      },
      STG_E_READFAULT);
}

HRESULT TReadOnlyIStream::Write(const void*, ULONG, ULONG* written) noexcept {
  if (written) *written = 0;
  return STG_E_ACCESSDENIED;
}

HRESULT TReadOnlyIStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) noexcept {
  TSeekOrigin from = TSeekOrigin::Beginning;
  switch (origin) {
    case STREAM_SEEK_SET: break;
    case STREAM_SEEK_CUR: from = TSeekOrigin::Current; break;
    case STREAM_SEEK_END: from = TSeekOrigin::End; break;
    // An unknown origin is refused before the lock is taken.
    default: return STG_E_INVALIDFUNCTION;
  }
  return com::ComBoundary(
      [&] {
        std::lock_guard guard(lock_);
        // Turned into an absolute target from the start: at position 100, a move of -30 from
        // Current gives 70; with size 50, a move of -60 from End gives -10 and is refused below.
        const std::int64_t target = move.QuadPart + (from == TSeekOrigin::Current ? source_->Position()
                                                     : from == TSeekOrigin::End   ? source_->Size()
                                                                                  : 0);
        if (target < 0) return STG_E_INVALIDFUNCTION;
        const std::int64_t now = source_->Seek(target, TSeekOrigin::Beginning);
        // Reports the position the source says it reached.
        if (position) position->QuadPart = static_cast<ULONGLONG>(now);
        return S_OK;
      },
      STG_E_SEEKERROR);
}

HRESULT TReadOnlyIStream::SetSize(ULARGE_INTEGER) noexcept { return STG_E_ACCESSDENIED; }

HRESULT TReadOnlyIStream::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                 ULARGE_INTEGER* written) noexcept {
  if (read) read->QuadPart = 0;
  if (written) written->QuadPart = 0;
  if (!target) return STG_E_INVALIDPOINTER;
  return com::ComBoundary(
      [&] {
        std::lock_guard guard(lock_);
        // The buffer is at most 1 << 20 = 1,048,576 bytes: a 3 MiB copy takes three passes, and a
        // count of 0 makes an empty buffer and skips the loop.
        std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<ULONGLONG>(count.QuadPart, 1 << 20)));
        ULONGLONG left = count.QuadPart;
        while (left > 0) {
          const std::int64_t got = source_->Read(piece.data(), static_cast<std::int64_t>(std::min<ULONGLONG>(left, piece.size())));
          // The end of the source stops the copy with S_OK; read then tells how much was actually
          // copied.
          if (got <= 0) break;
          if (read) read->QuadPart += static_cast<ULONGLONG>(got);
          ULONG put = 0;
          const HRESULT result = target->Write(piece.data(), static_cast<ULONG>(got), &put);
          // written counts what the target accepted even when it failed, and a short write with no
          // failure result ends as STG_E_MEDIUMFULL.
          if (written) written->QuadPart += put;
          if (FAILED(result)) return result;
          if (put != static_cast<ULONG>(got)) return STG_E_MEDIUMFULL;
          left -= static_cast<ULONGLONG>(got);
        }
        return S_OK;
      },
      STG_E_READFAULT);
}

HRESULT TReadOnlyIStream::Commit(DWORD) noexcept { return E_NOTIMPL; }

HRESULT TReadOnlyIStream::Revert() noexcept { return E_NOTIMPL; }

HRESULT TReadOnlyIStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept { return E_NOTIMPL; }

HRESULT TReadOnlyIStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept { return E_NOTIMPL; }

HRESULT TReadOnlyIStream::Stat(STATSTG* stat, DWORD) noexcept {
  if (!stat) return STG_E_INVALIDPOINTER;
  // Zeroed so pwcsName stays null and the times are 0; flags are not looked at and no name is ever
  // allocated.
  std::memset(stat, 0, sizeof *stat);
  return com::ComBoundary([&] {
    std::lock_guard guard(lock_);
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = static_cast<ULONGLONG>(source_->Size());
    stat->grfMode = STGM_READ | STGM_SHARE_DENY_NONE;
    return S_OK;
  });
}

HRESULT TReadOnlyIStream::Clone(IStream** copy) noexcept {
  if (copy) *copy = nullptr;
  return E_NOTIMPL;
}

}  // namespace leafmark::content
