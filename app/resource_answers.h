// The player's answers to the movie's requests, apart from the form that logs them: finding
// the entry a requested text names, and handing it to the stream that carries it.
#pragma once

#include <memory>
#include <string>

#include "base/stream.h"

namespace leafmark {

// An entry found for a requested text, open where it lies in the book.
struct TFoundEntry {
  std::string Name;                 // the name it was found under
  std::unique_ptr<TStream> Stream;  // null when nothing was found
};

// The entry for name itself, else for name without one leading "./": one look-up for a
// present name. archiveFile empty: the program's own executable.
TFoundEntry OpenUrlEntry(const std::string& name, const std::string& archiveFile = "");

// Hands the whole entry to stream: a download gives the runtime the entry to read where it
// lies, any other stream gets a copy. An empty entry is still written (empty), so that a
// download of it ends as an empty file. Raises EStreamError when it cannot be delivered.
void DeliverEntry(std::unique_ptr<TStream> entry, TStream& stream);

}  // namespace leafmark
