// Finding a requested entry once and handing it over whole.
#include "app/resource_answers.h"

#include <cstdint>
#include <utility>

#include "archive/entry_stream.h"
#include "content/resizable_stream.h"

namespace leafmark {

// The name as given is tried first, so a present name costs one look-up. For "./img/a.png" a miss
// then tries "img/a.png", and Name reports the one that matched.
TFoundEntry OpenUrlEntry(const std::string& name, const std::string& archiveFile) {
  if (std::unique_ptr<TStream> entry = OpenEntryStream(name, archiveFile)) return {name, std::move(entry)};
  if (!name.starts_with("./")) return {};
  const std::string shortName = name.substr(2);
  if (std::unique_ptr<TStream> entry = OpenEntryStream(shortName, archiveFile)) return {shortName, std::move(entry)};
  return {};
}

void DeliverEntry(std::unique_ptr<TStream> entry, TStream& stream) {
  // A resizable download takes ownership and reads the entry where it lies. Any other stream gets
  // a copy made from position 0.
  if (auto* download = dynamic_cast<content::TResizableStream*>(&stream)) {
    download->DeliverWhole(std::move(entry));
    return;
  }
  entry->SetPosition(0);
  const std::int64_t size = entry->Size();
  if (size > 0) {
    stream.CopyFrom(*entry, size);
  } else {
    const std::uint8_t none = 0;
    stream.Write(&none, 0);
  }
}

}  // namespace leafmark
