// Little-endian integer loads and stores on byte buffers, independent of the host's order.
#pragma once

#include <cstdint>

namespace leafmark {

inline std::uint16_t LoadU16(const std::uint8_t* p) {
  // The bytes are promoted to int, so shifting p[1] by 8 cannot overflow.
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t LoadU32(const std::uint8_t* p) {
  // Each byte is cast to 32 bits before shifting, so p[3] << 24 never lands in the sign bit of an
  // int.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t LoadU64(const std::uint8_t* p) {
  // The first four bytes form the low half.
  return static_cast<std::uint64_t>(LoadU32(p)) | (static_cast<std::uint64_t>(LoadU32(p + 4)) << 32);
}

// For example, 0x12345678 is stored as the bytes 78 56 34 12, lowest first.
inline void StoreU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace leafmark
