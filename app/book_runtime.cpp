#include "app/book_runtime.h"

#include "archive/entry_stream.h"
#include "runtime_loader/code_providers.h"

namespace leafmark {

void LoadBookRuntime() {
  // Found with one look-up and read once, from the book straight into the loader's own copy:
  // no intermediate copy of the whole image. Nothing when the book carries no runtime.
  const std::unique_ptr<TStream> image = OpenEntryStream("flash.ocx");
  if (image) LoadFlashOCXCodeFromStream(*image);
}

}  // namespace leafmark
