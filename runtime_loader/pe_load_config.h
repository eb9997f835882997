// The load configuration of an image: what it tells the system about its exception handlers
// and its control-flow guard.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "runtime_loader/pe_headers.h"

namespace leafmark::pe {

struct TLoadConfig {
  std::uint32_t Size = 0;  // the structure's own Size field: which fields it has
  // PE32 only: the SafeSEH table, the handlers 32-bit Windows lets run in this image (all of
  // them in memory the system loader mapped). Absent when the structure ends before them.
  std::optional<std::uint64_t> SEHandlerTable;  // a virtual address; 0: no table
  std::optional<std::uint64_t> SEHandlerCount;
  // Control-flow guard flags, where the structure reaches them.
  std::optional<std::uint32_t> GuardFlags;
};

// Reads the load configuration directory of a laid-out image, or nothing when it has none.
// Only the fields inside the structure's own Size are read (older linkers wrote a shorter
// structure; the data directory's Size is not always the structure's). Throws EPeImageError
// when the structure lies outside the image.
std::optional<TLoadConfig> ReadLoadConfig(std::span<const std::uint8_t> image, const TPeHeaders& headers);

}  // namespace leafmark::pe
