// The byte stream over an IStream.
#include "content/istream_stream.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "content/read_only_istream.h"

namespace leafmark::content {
namespace {

// One IStream call moves at most a ULONG of bytes; the byte stream's callers loop.
ULONG ClampCount(std::int64_t count) {
  // Clamps rather than truncates: a negative count becomes 0 and 5,000,000,000 becomes
  // 4,294,967,295, so an oversized request ends as a short transfer instead of wrapping round to a
  // small count.
  return static_cast<ULONG>(std::clamp<std::int64_t>(count, 0, 0xFFFFFFFF));
}

// Any value that is neither Current nor End, Beginning included, maps to STREAM_SEEK_SET.
DWORD SeekOrigin(TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::Current: return STREAM_SEEK_CUR;
    case TSeekOrigin::End: return STREAM_SEEK_END;
    case TSeekOrigin::Beginning: break;
  }
  return STREAM_SEEK_SET;
}

}  // namespace

TStreamBasedOnIStream::TStreamBasedOnIStream(com::TComPtr<IStream> stream,
                                             com::TComPtr<IContentProvider> provider)
    : stream_(std::move(stream)), provider_(std::move(provider)) {}

std::int64_t TStreamBasedOnIStream::Read(void* buffer, std::int64_t count) {
  ULONG read = 0;
  stream_->Read(buffer, ClampCount(count), &read);
  // At most 4,294,967,295 bytes per call, widened back to the byte stream's 64-bit count.
  return read;
}

// An empty write is passed on too: for a download it still counts as data.
std::int64_t TStreamBasedOnIStream::Write(const void* buffer, std::int64_t count) {
  ULONG written = 0;
  stream_->Write(buffer, ClampCount(count), &written);
  return written;
}

std::int64_t TStreamBasedOnIStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  LARGE_INTEGER move{};
  move.QuadPart = offset;
  ULARGE_INTEGER position{};
  stream_->Seek(move, SeekOrigin(origin), &position);
  return static_cast<std::int64_t>(position.QuadPart);
}

void TStreamBasedOnIStream::SetSize(std::int64_t size) {
  ULARGE_INTEGER newSize{};
  newSize.QuadPart = static_cast<ULONGLONG>(size);
  stream_->SetSize(newSize);
}

void TStreamBasedOnIStream::DeliverWhole(std::unique_ptr<TStream> source) {
  const std::int64_t size = source->Size();
  // Falls back to copying when there is no provider to notify or when the size does not fit
  // DeliverStream's ULONG; a 5 GiB entry, for example, goes through Write in pieces.
  if (!provider_ || size > std::numeric_limits<ULONG>::max()) {
    TResizableStream::DeliverWhole(std::move(source));
    return;
  }
  // Rewound so the runtime reads from offset 0; the read-only IStream takes ownership of source
  // from here on.
  source->SetPosition(0);
  const auto content = com::MakeCom<TReadOnlyIStream, IStream>(std::move(source));
  if (FAILED(provider_->DeliverStream(content.Get(), static_cast<ULONG>(size)))) {
    throw EStreamError("Stream write error");
  }
}

}  // namespace leafmark::content
