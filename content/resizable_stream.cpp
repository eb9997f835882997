// The general way to deliver a whole content: copied in.
#include "content/resizable_stream.h"

namespace leafmark::content {

void TResizableStream::DeliverWhole(std::unique_ptr<TStream> source) {
  source->SetPosition(0);
  const std::int64_t size = source->Size();
  if (size == 0) {
    // An empty write still answers: the download then ends as an empty file.
    const std::uint8_t none = 0;
    Write(&none, 0);
    return;
  }
  CopyFrom(*source, size);
}

}  // namespace leafmark::content
