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

  // Signature, file header and the optional header's magic.
  std::uint8_t head[4 + kFileHeaderBytes + 2];
  if (!ReadAt(file, size, nt, head, sizeof head)) return std::nullopt;
  if (head[0] != 'P' || head[1] != 'E' || head[2] != 0 || head[3] != 0) return std::nullopt;
  const std::uint16_t sections = LoadU16(head + 4 + 2);
  const std::uint16_t optionalSize = LoadU16(head + 4 + 16);
  const std::uint16_t magic = LoadU16(head + 4 + kFileHeaderBytes);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) return std::nullopt;

  // SizeOfHeaders, NumberOfRvaAndSizes and the directories sit at offsets that differ by
  // the 64-bit ImageBase and stack and heap sizes of PE32+.
  const std::int64_t optional = nt + 4 + kFileHeaderBytes;
  const std::int64_t countField = magic == kPe32Magic ? 92 : 108;
  const std::int64_t entryField = countField + 4 + 8 * kSecurityDirectoryIndex;
  if (entryField + 8 > optionalSize) return std::nullopt;
  std::uint8_t count[4];
  std::uint8_t entry[8];
  std::uint8_t headersSize[4];
  if (!ReadAt(file, size, optional + countField, count, 4) ||
      !ReadAt(file, size, optional + entryField, entry, 8) ||
      !ReadAt(file, size, optional + 60, headersSize, 4)) {
    return std::nullopt;
  }
  if (LoadU32(count) <= static_cast<std::uint32_t>(kSecurityDirectoryIndex)) return std::nullopt;

  TSecurityDirectory directory;
  directory.EntryOffset = optional + entryField;
  const std::int64_t sectionTableEnd = optional + optionalSize + kSectionHeaderBytes * sections;
  directory.HeadersEnd = std::max<std::int64_t>(sectionTableEnd, LoadU32(headersSize));
  directory.TableOffset = LoadU32(entry);
  directory.TableSize = LoadU32(entry + 4);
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
