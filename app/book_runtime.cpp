#include "app/book_runtime.h"

#include "app/log4dp.h"
#include "archive/entry_stream.h"
#include "runtime_loader/code_providers.h"

namespace leafmark {

namespace {
std::string bookRuntimeFailure;
}  // namespace

void LoadBookRuntime() {
  bookRuntimeFailure.clear();
  // Found with one look-up and read once, from the book straight into the loader's own copy:
  // no intermediate copy of the whole image. Nothing when the book carries no runtime.
  const std::unique_ptr<TStream> image = OpenEntryStream("flash.ocx");
  if (image && !LoadFlashOCXCodeFromStream(*image, &bookRuntimeFailure)) {
    bookRuntimeFailure = "flash.ocx in the book cannot be loaded: " + bookRuntimeFailure;
  }
}

void LogRuntimeFindings() {
  const TFlashOCXCodeProviderBasedOnStream* provider = FlashOCXCodeProvider();
  const TFlashOCXLoader* loader = provider ? provider->Loader() : nullptr;
  if (loader && loader->StaticTlsFinding()) TLog4DP::Log("Flash runtime: " + *loader->StaticTlsFinding());
}

const std::string& BookRuntimeFailure() { return bookRuntimeFailure; }

}  // namespace leafmark
