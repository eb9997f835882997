// IMAGE_TLS_DIRECTORY32 and 64, and what a MinGW-built module's TLS directory holds.
#include "runtime_loader/pe_tls.h"

#include <algorithm>

#include "runtime_loader/pe_error.h"

namespace leafmark::pe {

std::optional<TTlsDirectory> ReadTlsDirectory(std::span<const std::uint8_t> image, const TPeHeaders& headers,
                                              std::uint64_t imageBase) {
  const TDataDirectory& directory = headers.Directories[kDirTls];
  if (!directory.Present()) return std::nullopt;
  const TByteReader reader = ImageReader(image, headers);
  const unsigned word = headers.ThunkSize();
  const auto address = [&](std::uint64_t at, const char* field) -> std::uint64_t {
    return word == 8 ? reader.U64(at, field) : reader.U32(at, field);
  };
  // The directory holds virtual addresses; a PE32 image's wrap at 32 bits when relocated.
  const auto rva = [&](std::uint64_t va) {
    const std::uint64_t offset = va - imageBase;
    return word == 8 ? offset : offset & 0xFFFFFFFFu;
  };
  const std::uint64_t at = directory.VirtualAddress;
  const std::uint64_t start = address(at, "StartAddressOfRawData");
  const std::uint64_t end = address(at + word, "EndAddressOfRawData");
  const std::uint64_t callbacks = address(at + 3 * word, "AddressOfCallBacks");
  TTlsDirectory tls;
  tls.ZeroFillSize = reader.U32(at + 4 * word, "SizeOfZeroFill");
  if (end < start) {
    throw EPeImageError("EndAddressOfRawData " + Hex(end) + " lies below StartAddressOfRawData " + Hex(start));
  }
  tls.TemplateSize = end - start;
  if (tls.TemplateSize != 0) {
    const auto bytes = reader.Bytes(rva(start), tls.TemplateSize, "TLS template");
    tls.TemplateHasData = std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
  }
  if (callbacks != 0) {
    // Read until the terminating 0; each entry is checked, so the image's end bounds the walk.
    for (std::uint64_t entry = rva(callbacks); address(entry, "TLS callback") != 0; entry += word) {
      ++tls.Callbacks;
    }
  }
  return tls;
}

bool UsesStaticTls(const TTlsDirectory& tls, bool is64) {
  // MinGW-w64's C runtime brackets the template with _tls_start (section .tls) and _tls_end
  // (.tls$ZZZ), both a zero char, and the linker pads .tls to a pointer: 4 zero bytes on x86, 8
  // on x64, no zero fill (measured on GCC 12's libstdc++, libgcc, libwinpthread, zlib1 and our
  // stand-in, all alike). GCC's thread_local variables live in emulated TLS, heap memory behind
  // a TlsAlloc key, never in the template. Its TLS callbacks (__dyn_tls_init, __dyn_tls_dtor,
  // winpthread's) only run initialisers and clean-ups that need no slot, so their number does
  // not count. An MSVC-built module's template holds its __declspec(thread) and thread_local
  // data, and from Visual C++ 2015 the epoch of its thread-safe statics (_Init_thread_epoch,
  // which starts at INT_MIN): more bytes, or bytes that are not zero.
  const std::uint64_t markers = is64 ? 8 : 4;
  return tls.ZeroFillSize != 0 || tls.TemplateSize > markers || tls.TemplateHasData;
}

std::optional<std::string> StaticTlsFinding(const std::optional<TTlsDirectory>& tls, bool is64) {
  if (!tls || !UsesStaticTls(*tls, is64)) return std::nullopt;
  return "the runtime keeps " + std::to_string(tls->TemplateSize + tls->ZeroFillSize) +
         " bytes in static thread-local storage (template " + std::to_string(tls->TemplateSize) +
         ", zero fill " + std::to_string(tls->ZeroFillSize) +
         "), more than a MinGW C runtime leaves; loaded from memory it gets no TLS slot of its own "
         "and uses the player's, so it may fail or misbehave";
}

}  // namespace leafmark::pe
