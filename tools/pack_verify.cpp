// leafmark-pack verify: the extent section must describe itself exactly.
#include <iostream>

#include "archive/extent_writer.h"
#include "tools/authenticode_info.h"
#include "tools/book_contents.h"
#include "tools/pack_args.h"
#include "tools/pack_commands.h"

namespace leafmark::pack {

namespace {

// The verdict prints to stderr on failure and to stdout on success; the signature report always
// goes to stdout first.
constexpr const char* kVerifyHelp =
    "usage: leafmark-pack verify BOOK.exe\n"
    "\n"
    "Exit 0 when the archive is sound: the check value, N, the size table and X describe it\n"
    "exactly, every index line names an existing entry, and the digest, if any, matches.\n"
    "Otherwise prints the reason and exits 1.\n"
    "\n"
    "Also tells whether the book is signed (Authenticode, as signtool or osslsigncode sign it\n"
    "after packing), with which digest algorithm, and that the signature covers the archive.\n"
    "The certificate chain and the signature's cryptography are not checked here: Windows\n"
    "checks them (as does osslsigncode verify).\n";

// The first fault found, or an empty text.
std::string FindFault(TStream& book, std::int64_t& archiveStart) {
  // ReadBookContents may throw EExtentError, which RunVerify turns into the fault text.
  // archiveStart is set before any later check so the signature report gets it even when a check
  // fails.
  const TBookContents contents = ReadBookContents(book);
  const TExtentLayout& layout = contents.Layout;
  archiveStart = layout.DataStart;
  if (layout.Count == 0) return "the archive has no index (N is 0)";
  // Recomputes the section size from the size table and digest flag and compares it with X stored
  // in the book; any difference means the table and trailer disagree.
  const std::int64_t expected = TExtentWriter::SectionSizeFor(
      std::vector<std::int64_t>(layout.Sizes.begin(), layout.Sizes.end()), layout.HasDigest());
  if (expected != layout.SectionSize) {
    return "the size table does not describe the archive: entries, digest and trailer take " +
           std::to_string(expected) + " bytes, but X is " + std::to_string(layout.SectionSize);
  }
  for (const TNamedEntry& line : contents.Lines) {
    // Entry 0 cannot be named: valid numbers run from 1 to Count-1, so with N=4 an index line
    // numbering 0 or 4 is a fault.
    if (line.Number < 1 || line.Number >= layout.Count) {
      return "index line \"" + line.Line + "\" names no entry (entries are 1 to " +
             std::to_string(layout.Count - 1) + ")";
    }
  }
  // Its result is not inspected; only an exception thrown by it keeps the verdict from OK.
  if (layout.HasDigest()) VerifyExtentDigest(book, layout);
  return {};
}

}  // namespace

int RunVerify(const std::vector<std::string>& args) {
  const TArgs parsed(args, {}, {});
  if (parsed.Help()) {
    std::cout << kVerifyHelp;
    return kExitOk;
  }
  if (parsed.Positional().size() != 1) throw EUsageError("verify needs exactly one BOOK");
  const std::string name = parsed.Positional()[0];
  TFileStream book(name, TFileStream::TMode::Read);
  std::string fault;
  std::int64_t archiveStart = -1;
  // The signature is reported even for a faulty archive; archiveStart stays -1 when the layout
  // could not be read.
  try {
    fault = FindFault(book, archiveStart);
  } catch (const EExtentError& error) {
    fault = error.what();
  }
  std::cout << SignatureReport(DescribeSignature(book), archiveStart);
  if (!fault.empty()) {
    // The fault goes to stderr after the signature report on stdout, and the exit code is 1.
    std::cerr << name << ": " << fault << "\n";
    return kExitFailed;
  }
  std::cout << name << ": OK\n";
  return kExitOk;
}

}  // namespace leafmark::pack
