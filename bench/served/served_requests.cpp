/*
 * Serves a book's entries to the runtime's requests in the two ways the header names, so that a
 * bench can time them side by side. TCachedLookups defers to the player's entry functions.
 * TUncachedLookups builds a TExeExtReader on each call, reads the index held in entry 0, and turns
 * any exception into an absent entry. UrlEntryName and Path are templates over these two, and the
 * exported functions pick one of them by TLookups. By URL, a request is handled once an entry is
 * found, and the caller's stream receives its bytes; by path, stream is set to the opened entry.
 */
#include "bench/served/served_requests.h"

#include <type_traits>
#include <utility>

#include "app/resource_answers.h"
#include "archive/entry_lookup.h"
#include "archive/entry_stream.h"
#include "archive/exe_ext_reader.h"
#include "archive/extent_index.h"
#include "win/system_text.h"

namespace leafmark::bench {

namespace {

// The player's own answers (app/resource_answers.h): one look-up, the entry handed over where
// it lies.
struct TCachedLookups {
  static std::int32_t Number(const std::string& name, const std::string& book) { return GetEntryNumber(name, book); }
  static std::unique_ptr<TStream> Open(const std::string& name, const std::string& book) {
    return OpenEntryStream(name, book);
  }
};

// The look-ups before the catalog: a reader of their own each, failures as absent names.
struct TUncachedLookups {
  static std::int32_t LookUp(const TExeExtReader& reader, const std::string& name) {
    const std::int32_t number = ParseEntryNumber(FindIndexValue(reader.ReadEntryText(0), name));
    // Entry 0 holds the index, so a number of 0, or one at or past Count (49 in a book of 49
    // entries, say), reads as absent.
    return number > 0 && number < reader.Count ? number : 0;
  }
  static std::int32_t Number(const std::string& name, const std::string& book) {
    try {
      // A new reader on each call, so every look-up reads the book's trailer again.
      return LookUp(TExeExtReader(book), name);
    } catch (...) {
      return 0;
    }
  }
  static std::unique_ptr<TMemoryStream> Memory(const std::string& name, const std::string& book) {
    try {
      const TExeExtReader reader(book);
      const std::int32_t number = LookUp(reader, name);
      if (number == 0) return nullptr;
      auto memory = std::make_unique<TMemoryStream>();
      reader.ReadEntry(number, *memory);
      return memory;
    } catch (...) {
      return nullptr;
    }
  }
  static std::unique_ptr<TStream> Open(const std::string& name, const std::string& book) { return Memory(name, book); }
};

// As the player answered before: two look-ups for the name, a third for the read, and a copy
// of the entry in memory written to the stream.
template <class L>
std::string UrlEntryName(const std::string& name, const std::string& book) {
  // Tries the name as given, then without a leading "./", so "./a.swf" falls back to "a.swf";
  // empty when neither is found.
  if (L::Number(name, book) != 0) return name;
  if (name.starts_with("./") && L::Number(name.substr(2), book) != 0) return name.substr(2);
  return {};
}

void UncachedUrl(const std::string& book, const std::wstring& url, std::unique_ptr<TStream>& stream, bool& handled) {
  // The name is resolved twice, here and on the next line, and looked up a third time inside
  // Memory, giving the three look-ups of the uncached answer.
  if (!stream || UrlEntryName<TUncachedLookups>(win::WideToSystem(url), book).empty()) return;
  const std::string found = UrlEntryName<TUncachedLookups>(win::WideToSystem(url), book);
  if (found.empty()) return;
  const std::unique_ptr<TMemoryStream> entry = TUncachedLookups::Memory(found, book);
  if (!entry) return;
  handled = true;
  // An empty entry still counts as handled: it gets a zero-length Write instead of WriteBuffer.
  if (entry->Size() > 0) {
    stream->WriteBuffer(entry->Memory(), entry->Size());
  } else {
    const std::uint8_t none = 0;
    stream->Write(&none, 0);
  }
}

// As the player answers now.
void CachedUrl(const std::string& book, const std::wstring& url, std::unique_ptr<TStream>& stream, bool& handled) {
  if (!stream) return;
  TFoundEntry found = OpenUrlEntry(win::WideToSystem(url), book);
  // No stream means the entry was not found: handled stays false and the caller's stream gets no
  // bytes.
  if (!found.Stream) return;
  handled = true;
  DeliverEntry(std::move(found.Stream), *stream);
}

template <class L>
void Path(const std::string& book, const std::wstring& path, std::unique_ptr<TStream>& stream) {
  const std::string name = win::WideToSystem(path);
  if constexpr (std::is_same_v<L, TUncachedLookups>) {
    // Only the uncached way checks the name first, so there an absent entry leaves stream as it
    // was; the cached way assigns whatever Open returns.
    if (L::Number(name, book) == 0) return;
  }
  stream = L::Open(name, book);
}

}  // namespace

std::int32_t LookUpEntry(TLookups lookups, const std::string& book, const std::string& name) {
  return lookups == TLookups::Cached ? TCachedLookups::Number(name, book) : TUncachedLookups::Number(name, book);
}

void AnswerUrl(TLookups lookups, const std::string& book, const std::wstring& url, std::unique_ptr<TStream>& stream,
               bool& handled) {
  if (lookups == TLookups::Cached) {
    CachedUrl(book, url, stream, handled);
  } else {
    UncachedUrl(book, url, stream, handled);
  }
}

void AnswerPath(TLookups lookups, const std::string& book, const std::wstring& path, std::unique_ptr<TStream>& stream) {
  if (lookups == TLookups::Cached) {
    Path<TCachedLookups>(book, path, stream);
  } else {
    Path<TUncachedLookups>(book, path, stream);
  }
}

}  // namespace leafmark::bench
