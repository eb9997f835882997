// leafmark-pack inspect: what a module image is (machine, class-factory export, version) and
// what it needs of the process that loads it (exception handlers, thread-local storage).
#include <cstdio>
#include <iostream>

#include "archive/extent_layout.h"
#include "runtime_loader/pe_image_summary.h"
#include "tools/authenticode_info.h"
#include "tools/pack_args.h"
#include "tools/pack_commands.h"

namespace leafmark::pack {

namespace {
// Printed on --help to stdout with exit 0; its keys follow the order in which RunInspect and its
// helpers print them: machine, export, version, exception handling, TLS, then signature.
constexpr const char* kInspectHelp =
    "usage: leafmark-pack inspect FILE\n"
    "\n"
    "Prints what the player's loader would see in a module image, as key: value lines:\n"
    "  machine: x86 or x64\n"
    "  DllGetClassObject: yes or no\n"
    "  version: 0x0A002D02 (10.0.45.2), the packed product version, or none\n"
    "  load configuration: its size in bytes, or none\n"
    "  SafeSEH: (x86) table of N handlers, no table, or none (the image has no handlers);\n"
    "           32-bit Windows calls a registered handler only in memory its own loader\n"
    "           mapped while DEP is on, which is why the 32-bit player is not NX-compatible\n"
    "  guard flags: 0x00000000, where the load configuration has them\n"
    "  function table: (x64) N entries, through which the handlers are found\n"
    "  TLS: none, or template N bytes, zero fill N bytes, N callbacks\n"
    "  static TLS: no, or yes with what the image keeps there: a runtime loaded from memory\n"
    "              gets no TLS slot of its own (more than a MinGW C runtime's markers counts)\n"
    "  signature: none, or Authenticode with its digest algorithm and certificate table\n"
    "  signature covers: what the signature guards (not its certificates: Windows checks those)\n"
    "Exit 1, with the reason, for a file that is not a loadable x86 or x64 image.\n";

// Prints the load configuration size, then on x86 only the SafeSEH state, then the guard flags if
// present, then on x64 only the function-table count. An x86 image therefore never shows a
// function-table line, and an x64 image never shows a SafeSEH line.
void PrintExceptionHandling(const pe::TImageSummary& summary) {
  const auto& config = summary.LoadConfig;
  if (config) {
    std::printf("load configuration: %u bytes\n", static_cast<unsigned>(config->Size));
  } else {
    std::printf("load configuration: none\n");
  }
  if (!summary.Is64) {
    // The no-SEH characteristic is checked first, so it wins even when the load configuration also
    // lists a handler table.
    if (summary.DllCharacteristics & pe::kDllNoSeh) {
      std::printf("SafeSEH: none (the image has no handlers)\n");
    } else if (config && config->SEHandlerTable.value_or(0) != 0) {
      std::printf("SafeSEH: table of %llu handlers\n", static_cast<unsigned long long>(config->SEHandlerCount.value_or(0)));
    } else {
      std::printf("SafeSEH: no table\n");
    }
  }
  // Printed only when the field is present; a present value of zero still prints, as 0x00000000.
  if (config && config->GuardFlags) std::printf("guard flags: 0x%08X\n", static_cast<unsigned>(*config->GuardFlags));
  if (summary.Is64) std::printf("function table: %u entries\n", static_cast<unsigned>(summary.FunctionTableEntries));
}

// Prints the TLS directory's sizes and callback count, then a separate static-TLS verdict from
// StaticTlsFinding. That verdict takes the possibly empty TLS record and the bitness, and any
// finding text is prefixed with "yes: ".
void PrintThreadLocalStorage(const pe::TImageSummary& summary) {
  if (!summary.Tls) {
    std::printf("TLS: none\n");
  } else {
    std::printf("TLS: template %llu bytes, zero fill %u bytes, %u callbacks\n",
                static_cast<unsigned long long>(summary.Tls->TemplateSize), static_cast<unsigned>(summary.Tls->ZeroFillSize),
                static_cast<unsigned>(summary.Tls->Callbacks));
  }
  const auto finding = pe::StaticTlsFinding(summary.Tls, summary.Is64);
  // The concatenated temporary lives until the end of the full expression, so its c_str() stays
  // valid through the printf call.
  std::printf("static TLS: %s\n", finding ? ("yes: " + *finding).c_str() : "no");
}

void PrintSignature(const std::string& name) {
  TFileStream file(name, TFileStream::TMode::Read);
  // -1 means no archive was found. A plain module image without an extent section makes
  // ReadExtentLayout throw, and inspect still reports the signature.
  std::int64_t archiveStart = -1;
  try {
    archiveStart = ReadExtentLayout(file).DataStart;
  } catch (const EExtentError&) {
  }
  std::cout << SignatureReport(DescribeSignature(file), archiveStart);
}

}  // namespace

// Parses with empty option lists, answers --help, then requires exactly one file. An image
// InspectModuleFile rejects surfaces as an exception that main reports with exit 1.
int RunInspect(const std::vector<std::string>& args) {
  const TArgs parsed(args, {}, {});
  if (parsed.Help()) {
    std::cout << kInspectHelp;
    return kExitOk;
  }
  if (parsed.Positional().size() != 1) throw EUsageError("inspect needs exactly one FILE");
  const pe::TImageSummary summary = pe::InspectModuleFile(parsed.Positional()[0]);
  std::printf("machine: %s\n", pe::MachineName(summary.Machine).c_str());
  std::printf("DllGetClassObject: %s\n", summary.ExportsDllGetClassObject ? "yes" : "no");
  if (summary.Version) {
    // Prints both forms of the same version, for example 0x0A002D02 alongside 10.0.45.2.
    std::printf("version: 0x%08X (%s)\n", static_cast<unsigned>(summary.Version->Packed()),
                summary.Version->Dotted().c_str());
  } else {
    std::printf("version: none\n");
  }
  PrintExceptionHandling(summary);
  PrintThreadLocalStorage(summary);
  // The signature is read from the path again in its own stream, not from summary.
  PrintSignature(parsed.Positional()[0]);
  return kExitOk;
}

}  // namespace leafmark::pack
