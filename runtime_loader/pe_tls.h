// The static thread-local storage an image asks for (its TLS directory), and whether a module
// placed from memory would be short of it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "runtime_loader/pe_headers.h"

namespace leafmark::pe {

struct TTlsDirectory {
  std::uint64_t TemplateSize = 0;  // EndAddressOfRawData − StartAddressOfRawData
  std::uint32_t ZeroFillSize = 0;  // SizeOfZeroFill
  std::uint32_t Callbacks = 0;     // entries of AddressOfCallBacks before its terminating 0
  bool TemplateHasData = false;    // some byte of the template is not 0
};

// Reads the TLS directory of a laid-out image whose addresses were relocated for imageBase
// (the image's own ImageBase when it was not relocated), or nothing when it has none. Throws
// EPeImageError when the directory, the template or the callback list lies outside the image,
// or the template ends before it starts.
std::optional<TTlsDirectory> ReadTlsDirectory(std::span<const std::uint8_t> image, const TPeHeaders& headers,
                                              std::uint64_t imageBase);

// Whether the image keeps data in static TLS: more than a MinGW C runtime leaves in the
// template (its zero start and end markers, one pointer wide). The system gives such data a
// slot of its own only to modules it loads itself.
bool UsesStaticTls(const TTlsDirectory& tls, bool is64);

// The finding the packer warns of and the player logs, as one sentence; nothing when the
// image does not use static TLS.
std::optional<std::string> StaticTlsFinding(const std::optional<TTlsDirectory>& tls, bool is64);

}  // namespace leafmark::pe
