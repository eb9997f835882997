// Finding a signed file's certificate table through its PE headers.
#include "archive/certificate_table.h"

#include <algorithm>

#include "base/little_endian.h"

namespace leafmark {

namespace {

constexpr std::int64_t kDosHeaderBytes = 64;
constexpr std::int64_t kLfanewOffset = 0x3C;
constexpr std::int64_t kFileHeaderBytes = 20;
constexpr std::int64_t kSectionHeaderBytes = 40;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;

// Reads count bytes at offset, or nothing when they do not all lie inside the file.
bool ReadAt(TStream& file, std::int64_t size, std::int64_t offset, void* buffer, std::int64_t count) {
  if (offset < 0 || count > size || offset > size - count) return false;
  file.SetPosition(offset);
  file.ReadBuffer(buffer, count);
  return true;
}

}  // namespace

std::optional<TSecurityDirectory> ReadSecurityDirectory(TStream& file) {
  const std::int64_t size = file.Size();
  std::uint8_t dos[kDosHeaderBytes];
  if (!ReadAt(file, size, 0, dos, kDosHeaderBytes) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
  const std::int64_t nt = LoadU32(dos + kLfanewOffset);

  // Signature, file header and the optional header up to the security directory entry, in
  // one read (this runs at every look-up of a book not seen before). The fields sit at
  // offsets that differ by PE32+'s 64-bit ImageBase and stack and heap sizes.
  constexpr std::int64_t kOptionalStart = 4 + kFileHeaderBytes;
  constexpr std::int64_t kMostEntryEnd = 108 + 4 + 8 * kSecurityDirectoryIndex + 8;
  std::uint8_t head[kOptionalStart + kMostEntryEnd];
  if (!ReadAt(file, size, nt, head, sizeof head)) return std::nullopt;
  if (head[0] != 'P' || head[1] != 'E' || head[2] != 0 || head[3] != 0) return std::nullopt;
  const std::uint16_t sections = LoadU16(head + 4 + 2);
  const std::uint16_t optionalSize = LoadU16(head + 4 + 16);
  const std::uint8_t* optional = head + kOptionalStart;
  const std::uint16_t magic = LoadU16(optional);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) return std::nullopt;
  const std::int64_t countField = magic == kPe32Magic ? 92 : 108;
  const std::int64_t entryField = countField + 4 + 8 * kSecurityDirectoryIndex;
  if (entryField + 8 > optionalSize) return std::nullopt;
  if (LoadU32(optional + countField) <= static_cast<std::uint32_t>(kSecurityDirectoryIndex)) return std::nullopt;

  TSecurityDirectory directory;
  directory.EntryOffset = nt + kOptionalStart + entryField;
  const std::int64_t sectionTableEnd = nt + kOptionalStart + optionalSize + kSectionHeaderBytes * sections;
  directory.HeadersEnd = std::max<std::int64_t>(sectionTableEnd, LoadU32(optional + 60));  // SizeOfHeaders
  directory.TableOffset = LoadU32(optional + entryField);
  directory.TableSize = LoadU32(optional + entryField + 4);
  return directory;
}

std::optional<TCertificateTable> FindCertificateTable(TStream& file) {
  const std::optional<TSecurityDirectory> directory = ReadSecurityDirectory(file);
  if (!directory || directory->TableSize == 0) return std::nullopt;
  const std::int64_t offset = directory->TableOffset;
  const std::int64_t size = directory->TableSize;
  if (offset < directory->HeadersEnd || offset + size != file.Size()) return std::nullopt;
  return TCertificateTable{offset, size};
}

}  // namespace leafmark
