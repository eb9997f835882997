// The byte stream that carries every operation over to the main thread.
#include "content/synchronized_stream.h"

#include <utility>

#include "content/istream_stream.h"
#include "ui/main_thread_calls.h"

namespace leafmark::content {

using ui::RunOnMainThread;

TSynchronizedStreamWrapper::TSynchronizedStreamWrapper(std::unique_ptr<TResizableStream> inner)
    : inner_(std::move(inner)) {}

TSynchronizedStreamWrapper::~TSynchronizedStreamWrapper() {
  try {
    // After this succeeds inner_ is already null and the reset below does nothing; that reset
    // matters only when RunOnMainThread threw.
    RunOnMainThread([this] { inner_.reset(); });
  } catch (...) {
    // The main thread no longer runs calls (the program is ending): destroying here is
    // better than keeping the download open for ever.
  }
  inner_.reset();
}

std::int64_t TSynchronizedStreamWrapper::Read(void* buffer, std::int64_t count) {
  std::int64_t read = 0;
  // Capturing locals by reference holds because the call waits until the main thread has run the
  // lambda.
  RunOnMainThread([&] { read = inner_->Read(buffer, count); });
  return read;
}

std::int64_t TSynchronizedStreamWrapper::Write(const void* buffer, std::int64_t count) {
  std::int64_t written = 0;
  RunOnMainThread([&] { written = inner_->Write(buffer, count); });
  return written;
}

std::int64_t TSynchronizedStreamWrapper::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t position = 0;
  RunOnMainThread([&] { position = inner_->Seek(offset, origin); });
  return position;
}

std::int64_t TSynchronizedStreamWrapper::Size() {
  std::int64_t size = 0;
  RunOnMainThread([&] { size = inner_->Size(); });
  return size;
}

void TSynchronizedStreamWrapper::SetSize(std::int64_t size) {
  RunOnMainThread([&] { inner_->SetSize(size); });
}

void TSynchronizedStreamWrapper::DeliverWhole(std::unique_ptr<TStream> source) {
  // source is moved inside the lambda, so ownership passes to the inner stream on the main thread.
  RunOnMainThread([&] { inner_->DeliverWhole(std::move(source)); });
}

}  // namespace leafmark::content

namespace leafmark::content {

std::unique_ptr<TSynchronizedStreamWrapper> WrapIStreamForMainThread(com::TComPtr<IStream> stream) {
  // No provider is given, so DeliverWhole on this wrapper always takes the copying path.
  return std::make_unique<TSynchronizedStreamWrapper>(
      std::make_unique<TStreamBasedOnIStream>(std::move(stream)));
}

std::unique_ptr<TSynchronizedStreamWrapper> WrapDownloadForMainThread(const TNewContentProvider& download) {
  // With the provider, a whole content whose size fits a ULONG reaches the provider as one
  // notification; larger ones are copied.
  return std::make_unique<TSynchronizedStreamWrapper>(
      std::make_unique<TStreamBasedOnIStream>(download.stream, download.provider));
}

}  // namespace leafmark::content
