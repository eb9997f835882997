// TResizableStream: a byte stream whose size can be set from outside, and to which a whole
// content may be handed at once.
#pragma once

#include <cstdint>
#include <memory>

#include "base/stream.h"

namespace leafmark::content {

class TResizableStream : public TStream {
 public:
  virtual void SetSize(std::int64_t size) = 0;

  // Delivers source, from its beginning to its end, as if it were written here in one
  // piece. A download hands source itself to the runtime to read where it lies; any other
  // stream copies it. Raises EStreamError when it cannot be delivered.
  virtual void DeliverWhole(std::unique_ptr<TStream> source);
};

}  // namespace leafmark::content
