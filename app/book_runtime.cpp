#include "app/book_runtime.h"

#include "app/log4dp.h"
#include "archive/entry_lookup.h"
#include "runtime_loader/code_providers.h"

namespace leafmark {

namespace {
std::string bookRuntimeFailure;
}  // namespace

void LoadBookRuntime() {
  bookRuntimeFailure.clear();
  if (GetEntryNumber("flash.ocx") <= 0) return;
  // The image is copied out during the call; the stream goes right after it.
  const std::unique_ptr<TMemoryStream> image = ReadEntryToMemory("flash.ocx");
  if (!image) {
    bookRuntimeFailure = "flash.ocx cannot be read from the book";
  } else if (!LoadFlashOCXCodeFromStream(*image, &bookRuntimeFailure)) {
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
