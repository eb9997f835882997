// The Authenticode certificate table that signing appends to a book: where the PE security
// directory says it lies, trusted only when it ends the file as signing leaves it.
#pragma once

#include <cstdint>
#include <optional>

#include "base/stream.h"

namespace leafmark {

inline constexpr int kSecurityDirectoryIndex = 4;
// Signing starts the table on an 8-byte boundary, padding the file with zero bytes first.
inline constexpr std::int64_t kCertificateTableAlignment = 8;

// What the PE headers say of the security directory, read with every field bounds-checked.
struct TSecurityDirectory {
  std::int64_t EntryOffset = 0;   // file offset of the directory entry itself (8 bytes)
  std::int64_t HeadersEnd = 0;    // end of the headers: the section table or SizeOfHeaders
  std::uint32_t TableOffset = 0;  // a file offset, not an RVA
  std::uint32_t TableSize = 0;
  bool Present() const { return TableOffset != 0 || TableSize != 0; }
};

// The security directory of a PE file; nothing for a file that is not a PE image or whose
// headers do not reach the directory.
std::optional<TSecurityDirectory> ReadSecurityDirectory(TStream& file);

struct TCertificateTable {
  std::int64_t Offset = 0;
  std::int64_t Size = 0;
};

// The table of a signed file: the security directory names one that starts after the headers
// and ends exactly at the end of the file. Anything else (no directory, a table of size 0,
// one past the end, not at the end or inside the headers) is no table: the file is read as
// an unsigned one.
std::optional<TCertificateTable> FindCertificateTable(TStream& file);

}  // namespace leafmark
