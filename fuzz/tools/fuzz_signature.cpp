// Any bytes as a signed book: the PE headers that name the certificate table, the table's
// WIN_CERTIFICATE entries and the PKCS #7 inside them are read without reading outside the
// input; the signature is described or found absent, and the archive found or refused.
#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/extent_layout.h"
#include "tools/authenticode_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace leafmark;
  (void)pack::SignatureDigestAlgorithm(std::span<const std::uint8_t>(data, size));
  TMemoryStream book(std::vector<std::uint8_t>(data, data + size));
  try {
    (void)pack::DescribeSignature(book);
    (void)ReadExtentLayout(book);
  } catch (const EExtentError&) {
  } catch (const EStreamError&) {
  }
  return 0;
}
