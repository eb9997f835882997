// IMAGE_LOAD_CONFIG_DIRECTORY32 and 64: the fields that say how exceptions are handled.
#include "runtime_loader/pe_load_config.h"

namespace leafmark::pe {
namespace {

// These are offsets from the start of the 32-bit structure.
struct TLayout {
  std::uint32_t SEHandlerTable, SEHandlerCount, GuardFlags;
};
// The 64-bit structure has no SafeSEH table: x64 handlers are found through function tables.
constexpr TLayout kLayout32{64, 68, 88};
// This is the offset of GuardFlags in the 64-bit structure.
constexpr std::uint32_t kGuardFlags64 = 144;

}  // namespace

// The structure's own Size is read at the directory's address first, and those bytes must lie in
// the image. Each field is then read only if it ends within Size. For example, with a PE32 Size of
// 72, SEHandlerCount (68 + 4 = 72) is read, but GuardFlags (88 + 4 = 92) stays empty.
std::optional<TLoadConfig> ReadLoadConfig(std::span<const std::uint8_t> image, const TPeHeaders& headers) {
  const TDataDirectory& directory = headers.Directories[kDirLoadConfig];
  if (!directory.Present()) return std::nullopt;
  const TByteReader reader = ImageReader(image, headers);
  const std::uint64_t at = directory.VirtualAddress;
  TLoadConfig config;
  config.Size = reader.U32(at, "load configuration Size");
  reader.Require(at, config.Size, "load configuration");
  // The sum is formed in 64 bits, so a large offset plus size cannot wrap.
  const auto has = [&](std::uint32_t offset, std::uint32_t size) { return std::uint64_t{offset} + size <= config.Size; };
  if (headers.Is64) {
    if (has(kGuardFlags64, 4)) config.GuardFlags = reader.U32(at + kGuardFlags64, "GuardFlags");
    return config;
  }
  // The table lies before the count, so checking that the count fits covers both fields.
  if (has(kLayout32.SEHandlerCount, 4)) {
    config.SEHandlerTable = reader.U32(at + kLayout32.SEHandlerTable, "SEHandlerTable");
    config.SEHandlerCount = reader.U32(at + kLayout32.SEHandlerCount, "SEHandlerCount");
  }
  if (has(kLayout32.GuardFlags, 4)) config.GuardFlags = reader.U32(at + kLayout32.GuardFlags, "GuardFlags");
  return config;
}

}  // namespace leafmark::pe
