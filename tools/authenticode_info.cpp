// Reading the certificate table's first signature far enough to name its digest algorithm.
#include "tools/authenticode_info.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "archive/certificate_table.h"
#include "base/little_endian.h"

namespace leafmark::pack {

namespace {

// Only an entry whose revision and type match this pair is parsed as a signature. Entries with any
// other pair are stepped over by their length.
constexpr std::uint16_t kCertificateRevision2 = 0x0200;
constexpr std::uint16_t kCertificateTypePkcsSignedData = 0x0002;
// Each entry's header holds a 32-bit length followed by two 16-bit fields, 8 bytes in all. A
// length below this cannot hold its own header, so it ends the walk.
constexpr std::int64_t kWinCertificateHeaderBytes = 8;
// DescribeSignature reads no more than this many bytes of the table. If the first entry runs past
// the cap, it fails the length check and the result is unknown.
constexpr std::int64_t kMostTableBytesRead = 1 << 20;  // signatures are a few kilobytes

// Tags are compared exactly. kExplicit0 is the constructed context-specific [0] that wraps both
// SignedData and SpcIndirectDataContent.
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kSet = 0x31;
constexpr std::uint8_t kObjectId = 0x06;
constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kExplicit0 = 0xA0;

// One DER element after another inside a span; every length is checked against what is left.
class TDerReader {
 public:
  // The span does not own its bytes, so the caller's buffer must outlive the reader and every span
  // it returns.
  explicit TDerReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // The content of the next element when its tag is tag; nothing when it is another or
  // its length does not fit (indefinite lengths are not DER and are refused too).
  std::optional<std::span<const std::uint8_t>> Next(std::uint8_t tag) {
    // On a mismatch bytes_ is left as it was. Every caller here gives up at once rather than
    // trying another tag.
    if (bytes_.size() < 2 || bytes_[0] != tag) return std::nullopt;
    std::size_t length = bytes_[1];
    std::size_t header = 2;
    // Long form: the low seven bits count the big-endian length octets that follow. For example,
    // 0x82 0x01 0x2C gives octets 2, length 0x012C = 300 and header 4.
    if (length & 0x80) {
      const std::size_t octets = length & 0x7F;
      // Zero octets is the indefinite form. More than four are refused, and the octets themselves
      // must all be inside the span.
      if (octets == 0 || octets > 4 || bytes_.size() < 2 + octets) return std::nullopt;
      length = 0;
      for (std::size_t k = 0; k < octets; ++k) length = (length << 8) | bytes_[2 + k];
      header += octets;
    }
    // Written as length > size - header so that a huge length cannot wrap. size >= header holds
    // because of the checks above.
    if (length > bytes_.size() - header) return std::nullopt;
    const std::span<const std::uint8_t> content = bytes_.subspan(header, length);
    // Steps past the whole element, so the next call reads its sibling. Callers descend into the
    // returned content with a fresh TDerReader.
    bytes_ = bytes_.subspan(header + length);
    return content;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Oid holds an OBJECT IDENTIFIER's content bytes without tag or length, which is the form Next
// returns.
struct TAlgorithmName {
  std::vector<std::uint8_t> Oid;
  const char* Name;
};

// An OID not listed here makes AlgorithmName report unknown.
const std::array<TAlgorithmName, 5> kDigestAlgorithms{{
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05}, "md5"},
    {{0x2B, 0x0E, 0x03, 0x02, 0x1A}, "sha1"},
    {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}, "sha256"},
    {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02}, "sha384"},
    {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03}, "sha512"},
}};

// ContentInfo { signedData, [0] SignedData { version, digestAlgorithms, encapContentInfo {
// spcIndirectData, [0] SpcIndirectDataContent { data, DigestInfo { AlgorithmIdentifier {
// algorithm, ... }, digest } } } ... } }
std::optional<std::span<const std::uint8_t>> FileDigestOid(std::span<const std::uint8_t> pkcs7) {
  // Each step takes the next element of the expected tag and steps over those not needed: the
  // content-type OIDs (by tag alone), the version, the digestAlgorithms set and the indirect
  // data's data field. Any mismatch yields nothing.
  TDerReader outer(pkcs7);
  auto contentInfo = outer.Next(kSequence);
  if (!contentInfo) return std::nullopt;
  TDerReader info(*contentInfo);
  if (!info.Next(kObjectId)) return std::nullopt;
  auto explicitSigned = info.Next(kExplicit0);
  if (!explicitSigned) return std::nullopt;
  // An explicit tag wraps one element, so a temporary reader takes the first one. Anything after
  // it inside [0] is ignored.
  auto signedData = TDerReader(*explicitSigned).Next(kSequence);
  if (!signedData) return std::nullopt;
  TDerReader fields(*signedData);
  // The digestAlgorithms SET is skipped. The algorithm reported is the one inside DigestInfo
  // further down.
  if (!fields.Next(kInteger) || !fields.Next(kSet)) return std::nullopt;
  auto encapsulated = fields.Next(kSequence);
  if (!encapsulated) return std::nullopt;
  TDerReader content(*encapsulated);
  if (!content.Next(kObjectId)) return std::nullopt;
  auto explicitIndirect = content.Next(kExplicit0);
  if (!explicitIndirect) return std::nullopt;
  auto indirect = TDerReader(*explicitIndirect).Next(kSequence);
  if (!indirect) return std::nullopt;
  TDerReader indirectFields(*indirect);
  if (!indirectFields.Next(kSequence)) return std::nullopt;
  auto digestInfo = indirectFields.Next(kSequence);
  if (!digestInfo) return std::nullopt;
  auto algorithm = TDerReader(*digestInfo).Next(kSequence);
  if (!algorithm) return std::nullopt;
  // The returned OID bytes still point into the caller's table.
  return TDerReader(*algorithm).Next(kObjectId);
}

std::string AlgorithmName(std::span<const std::uint8_t> oid) {
  for (const TAlgorithmName& known : kDigestAlgorithms) {
    // std::equal given both ranges also compares their lengths, so a prefix of a listed OID does
    // not match.
    if (std::equal(oid.begin(), oid.end(), known.Oid.begin(), known.Oid.end())) return known.Name;
  }
  return "unknown";
}

}  // namespace

std::string SignatureDigestAlgorithm(std::span<const std::uint8_t> table) {
  // WIN_CERTIFICATE entries, each on an 8-byte boundary: length (header included),
  // revision, type, then the certificate's bytes.
  std::size_t at = 0;
  // table.size() - at cannot wrap, because the check after each step keeps at no larger than
  // table.size().
  while (table.size() - at >= kWinCertificateHeaderBytes) {
    const std::uint32_t length = LoadU32(table.data() + at);
    const std::uint16_t revision = LoadU16(table.data() + at + 4);
    const std::uint16_t type = LoadU16(table.data() + at + 6);
    if (length < kWinCertificateHeaderBytes || length > table.size() - at) break;
    // Only the first entry with this pair is examined. Its result is returned even when it is
    // unknown, so later entries are never tried.
    if (revision == kCertificateRevision2 && type == kCertificateTypePkcsSignedData) {
      const auto oid = FileDigestOid(table.subspan(at + kWinCertificateHeaderBytes, length - kWinCertificateHeaderBytes));
      return oid ? AlgorithmName(*oid) : "unknown";
    }
    // Rounds length up to the alignment. If the alignment is 8, an entry of length 1013 advances
    // at by 1016.
    at += (length + kCertificateTableAlignment - 1) / kCertificateTableAlignment * kCertificateTableAlignment;
    // Padding may run past the end of the table; stopping here keeps the loop's subtraction from
    // wrapping.
    if (at > table.size()) break;
  }
  return "unknown";
}

// DigestAlgorithm is filled only in the Signed case and stays empty for Unsigned and Misplaced.
TSignatureInfo DescribeSignature(TStream& file) {
  TSignatureInfo info;
  const std::optional<TSecurityDirectory> directory = ReadSecurityDirectory(file);
  if (!directory || !directory->Present()) return info;
  info.TableOffset = directory->TableOffset;
  info.TableSize = directory->TableSize;
  // A directory that FindCertificateTable does not accept is still reported with the offset and
  // size the directory names.
  if (!FindCertificateTable(file)) {
    info.State = TSignatureState::Misplaced;
    return info;
  }
  info.State = TSignatureState::Signed;
  std::vector<std::uint8_t> table(static_cast<std::size_t>(std::min(info.TableSize, kMostTableBytesRead)));
  // The position is set explicitly, whatever the earlier reads left it at.
  file.SetPosition(info.TableOffset);
  file.ReadBuffer(table.data(), static_cast<std::int64_t>(table.size()));
  info.DigestAlgorithm = SignatureDigestAlgorithm(table);
  return info;
}

std::string SignatureReport(const TSignatureInfo& info, std::int64_t archiveStart) {
  const std::string table = "certificate table of " + std::to_string(info.TableSize) + " bytes at offset " +
                            std::to_string(info.TableOffset);
  switch (info.State) {
    case TSignatureState::Unsigned:
      return "signature: none\n";
    case TSignatureState::Misplaced:
      return "signature: broken: the security directory names a " + table +
             ", which does not end the file; Windows will not accept it (sign the book again)\n";
    case TSignatureState::Signed:
      break;
  }
  // Only Signed reaches this point; archiveStart only chooses the wording of the covers line.
  return "signature: Authenticode, " + info.DigestAlgorithm + ", " + table + "\n" +
         "signature covers: " +
         (archiveStart >= 0 ? "the player and the whole archive" : "the whole file (it carries no archive)") +
         " (the certificate chain and the signature itself are checked by Windows, not here)\n";
}

}  // namespace leafmark::pack
