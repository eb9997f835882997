// Reading and checking the extent section's trailer from the end of a file.
#include "archive/extent_layout.h"

#include <algorithm>

#include "archive/certificate_table.h"
#include "base/little_endian.h"

namespace leafmark {

namespace {

// Every malformed-trailer case raises the same message, so a caller cannot tell which check
// failed, only that the file has no usable section.
[[noreturn]] void Broken() { throw EExtentError(kNoExtentSectionMessage); }

// Whether a trailer whose check value matches its X ends at end.
bool TrailerChecksAt(TStream& file, std::int64_t end) {
  // A trailer is 13 bytes (N, flag, X, check), but only its last 8, X and its check, are read
  // here. This is enough to tell whether a trailer ends at end without trusting N or the flag.
  if (end < kExtentTrailerBytes) return false;
  std::uint8_t tail[8];
  file.SetPosition(end - 8);
  file.ReadBuffer(tail, 8);
  return (LoadU32(tail) ^ kExtentCheckMask) == LoadU32(tail + 4);
}

}  // namespace

// Example: X = 1000 and N = 3 give 1000 - 13 - 16 - 12 = 959 bytes, counted from DataStart. The
// digest is subtracted even when the flag is clear, so this is meaningful only for a layout with a
// digest.
std::int64_t TExtentLayout::CoveredLength() const {
  return SectionSize - kExtentTrailerBytes - kExtentDigestBytes - 4 * static_cast<std::int64_t>(Count);
}

std::int64_t TExtentLayout::EntryBytes() const {
  std::int64_t total = 0;
  for (std::int32_t size : Sizes) total += size;
  return total;
}

// Linear sum with no bounds check: the caller keeps index within sizes. For example, dataStart 100
// and sizes {10, 20, 5} give 130 for index 2.
std::int64_t EntryOffset(std::int64_t dataStart, const std::vector<std::int32_t>& sizes, std::int32_t index) {
  std::int64_t offset = dataStart;
  for (std::int32_t k = 0; k < index; ++k) offset += sizes[static_cast<std::size_t>(k)];
  return offset;
}

std::int64_t ExtentSectionEnd(TStream& file) {
  const std::optional<TCertificateTable> table = FindCertificateTable(file);
  if (!table) return file.Size();
  // A table on an 8-byte boundary may follow up to seven zero bytes that signing added.
  const std::int64_t mostPadding = table->Offset % kCertificateTableAlignment == 0 ? kCertificateTableAlignment - 1 : 0;
  std::uint8_t padding[kCertificateTableAlignment] = {};
  // Never reaches back before the start of the file when the table sits very near it.
  const std::int64_t readable = std::min(mostPadding, table->Offset);
  file.SetPosition(table->Offset - readable);
  file.ReadBuffer(padding, readable);
  // Candidate ends are tried from the table's offset downward: 1024, 1023, 1022 and so on. Each
  // step past the first requires the byte just below the previous end to be zero. The first
  // nonzero byte stops the search, since signing pads only with zeros.
  for (std::int64_t p = 0; p <= readable; ++p) {
    if (p > 0 && padding[readable - p] != 0) break;
    if (TrailerChecksAt(file, table->Offset - p)) return table->Offset - p;
  }
  return table->Offset;  // no trailer there either: read as any file without a section
}

TExtentLayout ReadExtentLayout(TStream& file) {
  TExtentLayout layout;
  layout.FileSize = file.Size();
  layout.SectionEnd = ExtentSectionEnd(file);
  const std::int64_t s = layout.SectionEnd;
  if (s < kExtentTrailerBytes) Broken();

  std::uint8_t tail[kExtentTrailerBytes];
  file.SetPosition(s - kExtentTrailerBytes);
  file.ReadBuffer(tail, kExtentTrailerBytes);
  const std::int32_t n = static_cast<std::int32_t>(LoadU32(tail));
  layout.Flag = tail[4];
  const std::uint32_t x = LoadU32(tail + 5);
  const std::uint32_t check = LoadU32(tail + 9);
  if ((x ^ kExtentCheckMask) != check) Broken();

  // The check only shows that a trailer is there; its values are still untrusted.
  const std::int64_t sectionSize = static_cast<std::int32_t>(x);
  if (sectionSize < kExtentTrailerBytes || sectionSize > s) Broken();
  layout.SectionSize = sectionSize;
  layout.DataStart = s - sectionSize;
  if (n < 0) Broken();
  // The digest's 16 bytes count only when a digest is stored and there is at least one entry,
  // matching when callers verify it.
  const std::int64_t fixedBytes = kExtentTrailerBytes + (layout.HasDigest() && n > 0 ? kExtentDigestBytes : 0);
  // The 4N-byte size table must fit before it is allocated. For example, X = 13 with N = 1 fails
  // here.
  if (4 * static_cast<std::int64_t>(n) > sectionSize - fixedBytes) Broken();
  layout.Count = n;
  if (n == 0) return layout;

  layout.Sizes.resize(static_cast<std::size_t>(n));
  std::vector<std::uint8_t> table(static_cast<std::size_t>(n) * 4);
  file.SetPosition(s - kExtentTrailerBytes - 4 * static_cast<std::int64_t>(n));
  file.ReadBuffer(table.data(), static_cast<std::int64_t>(table.size()));
  // Sizes are summed in 64 bits and checked one by one. A negative size, or a running total beyond
  // the room left, fails before the next entry is read.
  const std::int64_t room = sectionSize - fixedBytes - 4 * static_cast<std::int64_t>(n);
  std::int64_t total = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t size = static_cast<std::int32_t>(LoadU32(table.data() + 4 * k));
    total += size;
    if (size < 0 || total > room) Broken();
    layout.Sizes[static_cast<std::size_t>(k)] = size;
  }

  if (layout.HasDigest()) {
    // The digest sits directly below the size table, which sits directly below the trailer.
    file.SetPosition(s - kExtentTrailerBytes - 4 * static_cast<std::int64_t>(n) - kExtentDigestBytes);
    file.ReadBuffer(layout.StoredDigest.data(), kExtentDigestBytes);
  }
  return layout;
}

TMD5Digest ComputeCoveredDigest(TStream& file, const TExtentLayout& layout) {
  std::int64_t remaining = layout.CoveredLength();
  if (remaining <= 0) return TMD5Digest{};  // nothing covered: sixteen zero bytes
  // 4 MiB chunks keep memory bounded for a large book; a smaller covered range gets a buffer of
  // its own length.
  constexpr std::int64_t kChunk = 4 << 20;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(remaining, kChunk)));
  TMD5 md5;
  file.SetPosition(layout.DataStart);
  while (remaining > 0) {
    const std::int64_t n = std::min(remaining, kChunk);
    file.ReadBuffer(buffer.data(), n);
    md5.Update(buffer.data(), static_cast<std::size_t>(n));
    remaining -= n;
  }
  return md5.Final();
}

void VerifyExtentDigest(TStream& file, const TExtentLayout& layout) {
  if (ComputeCoveredDigest(file, layout) != layout.StoredDigest) {
    throw EExtentError(kContentInvalidMessage);
  }
}

}  // namespace leafmark
