// What a file's Authenticode signature is, as far as its bytes tell without cryptography:
// where the certificate table lies and which digest algorithm hashes the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/stream.h"

namespace leafmark::pack {

enum class TSignatureState {
  Unsigned,   // no security directory
  Signed,     // a certificate table that ends the file
  Misplaced,  // a security directory whose table does not end the file: Windows refuses it
};

struct TSignatureInfo {
  TSignatureState State = TSignatureState::Unsigned;
  std::int64_t TableOffset = 0;
  std::int64_t TableSize = 0;
  std::string DigestAlgorithm;  // "sha256", "sha1", ...; "unknown" when it cannot be read
};

TSignatureInfo DescribeSignature(TStream& file);

// The digest algorithm of the first PKCS #7 signature in a certificate table's bytes (the
// algorithm of the file's hash in its SpcIndirectDataContent); "unknown" when the bytes are
// not such a signature.
std::string SignatureDigestAlgorithm(std::span<const std::uint8_t> table);

// key: value lines for verify and inspect. archiveStart: where the book's archive begins, or
// a negative value when the file carries none.
std::string SignatureReport(const TSignatureInfo& info, std::int64_t archiveStart);

}  // namespace leafmark::pack
