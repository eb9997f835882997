// The player's answers to the runtime's requests for a book's files, made either way:
//   Cached:   as the player answers (app/resource_answers.h): the book checked once while it
//             keeps its identity, one look-up per request, the entry handed over where it lies
//             (by URL as the stream the runtime reads, by path as the file's stream);
//   Uncached: as the player answered before the catalog: each look-up builds its own
//             TExeExtReader, which reads the trailer again and, for a book with a digest,
//             hashes it again; by URL two look-ups for the name and a third for the read, the
//             entry copied into memory and written; by path a whole copy in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/stream.h"

namespace leafmark::bench {

enum class TLookups { Cached, Uncached };

// One look-up of an entry's number by name (0: absent), the step every answer starts with.
std::int32_t LookUpEntry(TLookups lookups, const std::string& book, const std::string& name);

// OnLoadExternalResourceEx ("To load url 333"): a present entry is written into stream.
void AnswerUrl(TLookups lookups, const std::string& book, const std::wstring& url, std::unique_ptr<TStream>& stream,
               bool& handled);
// OnLoadExternalResourceAsync ("To load url 44"): a new stream serving the entry, or none.
void AnswerPath(TLookups lookups, const std::string& book, const std::wstring& path, std::unique_ptr<TStream>& stream);

}  // namespace leafmark::bench
