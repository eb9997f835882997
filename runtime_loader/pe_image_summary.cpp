// The loader's steps on a private copy of an image, for tools that judge a file.
#include "runtime_loader/pe_image_summary.h"

#include <algorithm>
#include <vector>

#include "base/stream.h"

#include "runtime_loader/pe_error.h"
#include "runtime_loader/pe_exports.h"
#include "runtime_loader/pe_file_image.h"
#include "runtime_loader/pe_imports.h"
#include "runtime_loader/pe_layout.h"
#include "runtime_loader/pe_relocations.h"
#include "runtime_loader/pe_resources.h"
#include "runtime_loader/pe_unwind.h"

namespace leafmark::pe {

// Parses, refuses an oversized image before allocating its buffer, then lays the file out. The
// load configuration and TLS directory are read before relocation because relocating rewrites the
// addresses they hold, so the TLS reader is given the unrelocated ImageBase.
TImageSummary InspectImage(std::span<const std::uint8_t> file, std::uint32_t maxImageSize) {
  const TPeHeaders headers = ParsePeHeaders(file);
  // With the default limit of 512u << 20 (0x20000000), a SizeOfImage of 0x30000000 is refused
  // here, before a buffer of that size is made.
  if (headers.SizeOfImage > maxImageSize) {
    throw EPeImageError("SizeOfImage " + Hex(headers.SizeOfImage) + " exceeds the limit of " +
                        Hex(maxImageSize));
  }
  std::vector<std::uint8_t> image(headers.SizeOfImage);
  LayOutImage(file, headers, image);
  TImageSummary summary;
  // Their addresses are read before relocation, at ImageBase.
  summary.LoadConfig = ReadLoadConfig(image, headers);
  summary.Tls = ReadTlsDirectory(image, headers, headers.ImageBase);
  // Somewhere else than ImageBase, so that every fix-up is checked.
  RelocateImage(image, headers, headers.ImageBase + 0x01000000);

  summary.Machine = headers.Machine;
  summary.Is64 = headers.Is64;
  summary.IsDll = headers.IsDll();
  summary.DllCharacteristics = headers.DllCharacteristics;
  // Only the number of imported modules is kept, not their names.
  summary.ImportedModules = ReadImports(image, headers).size();
  summary.FunctionTableEntries = CheckFunctionTable(image, headers);
  summary.ExportsDllGetClassObject = FindExportRva(image, headers, "DllGetClassObject").has_value();
  // Language 1033 is tried first, then neutral 0, and the first version resource found wins. When
  // neither exists, Version stays empty.
  for (const std::uint16_t language : {std::uint16_t{1033}, std::uint16_t{0}}) {
    const auto found = FindImageResource(image, headers, kResourceTypeVersion, std::uint16_t{1}, language);
    if (!found) continue;
    // The resource is given as an RVA and size inside the laid-out image, so the product version
    // is read from that slice of the buffer.
    summary.Version = ReadProductVersion(std::span(image).subspan(found->Rva, found->Size));
    break;
  }
  return summary;
}

// The stream is opened outside the try, so a read failure passes on as it came. Only EPeImageError
// is caught and re-thrown with the file name, including the machine refusal below. The default
// size limit applies.
TImageSummary InspectModuleFile(const std::string& fileName) {
  TFileStream file(fileName, TFileStream::TMode::Read);
  try {
    const TImageSummary summary = InspectImage(ReadFileImage(file));
    // Only I386 with PE32 and AMD64 with PE32+ pass. AMD64 with a PE32 optional header is refused.
    const bool x86 = summary.Machine == kMachineI386 && !summary.Is64;
    const bool x64 = summary.Machine == kMachineAmd64 && summary.Is64;
    if (!x86 && !x64) {
      throw EPeImageError(MachineName(summary.Machine) + " with a " +
                          (summary.Is64 ? "PE32+" : "PE32") +
                          " optional header is neither x86 nor x64");
    }
    return summary;
  } catch (const EPeImageError& error) {
    throw EPeImageError("\"" + fileName + "\" is not a loadable module image: " + error.what());
  }
}

// The stream's scope closes the file before parsing. Headers that reach past the bytes read are
// refused by ParsePeHeaders.
TPeHeaders ReadModuleFileHeaders(const std::string& fileName) {
  // Headers lie within SizeOfHeaders, a few kilobytes in practice; a megabyte is ample.
  constexpr std::int64_t kHeaderReadLimit = 1 << 20;
  std::vector<std::uint8_t> bytes;
  {
    TFileStream file(fileName, TFileStream::TMode::Read);
    // A 5 MiB file gives 1048576 bytes to read. A 2 KiB file is read whole.
    bytes.resize(static_cast<std::size_t>(std::min(file.Size(), kHeaderReadLimit)));
    file.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  try {
    return ParsePeHeaders(bytes);
  } catch (const EPeImageError& error) {
    throw EPeImageError("\"" + fileName + "\" is not a module image: " + error.what());
  }
}

}  // namespace leafmark::pe
