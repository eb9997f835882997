// leafmark-pack create: the player unchanged, then the book's files as an extent section.
#include <cstdio>
#include <iostream>

#include "archive/certificate_table.h"
#include "archive/extent_index.h"
#include "archive/extent_layout.h"
#include "archive/extent_writer.h"
#include "tools/book_files.h"
#include "tools/file_replace.h"
#include "tools/pack_args.h"
#include "tools/pack_commands.h"
#include "tools/progress.h"

namespace leafmark::pack {

namespace {

// The runtime joins the scanned files before SortAndCheckDuplicates runs, so a scanned file of
// this name meets it there.
constexpr const char* kRuntimeEntryName = "flash.ocx";

constexpr const char* kCreateHelp =
    "usage: leafmark-pack create --player PLAYER.exe --out BOOK.exe [--digest] [--runtime FILE] DIR\n"
    "\n"
    "Writes BOOK.exe: PLAYER.exe unchanged, followed by every file below DIR as an archive the\n"
    "player reads from its own file. Names are stored relative to DIR with \"/\" separators.\n"
    "\n"
    "  --player FILE   the player executable (an archive it already carries is left out)\n"
    "  --out FILE      the book to write; written to a temporary file first and renamed\n"
    "  --digest        store an MD5 digest of the content; the player refuses a book that\n"
    "                  does not match it (costs one full read at every start)\n"
    "  --runtime FILE  store FILE as the entry \"flash.ocx\", the runtime the book plays with;\n"
    "                  a warning (exit code 0) says when it keeps data in static thread-local\n"
    "                  storage, which a runtime loaded from memory does not get\n";

// Bytes of the player that belong to it: an archive it already ends in is not copied, nor
// a certificate table its signature appended.
std::int64_t PlayerImageBytes(TFileStream& player, const std::string& name) {
  // EExtentError from ReadExtentLayout is the ordinary case of a player without an archive. Other
  // exceptions propagate. When the read succeeds, the copy stops at DataStart, so repacking a book
  // keeps only its player.
  try {
    const TExtentLayout existing = ReadExtentLayout(player);
    std::cerr << "note: " << name << " already ends in an archive of " << existing.SectionSize
              << " bytes; it is left out\n";
    return existing.DataStart;
  } catch (const EExtentError&) {
    return ExtentSectionEnd(player);
  }
}

// A signature made before packing cannot cover the archive appended after it, and Windows
// refuses a certificate table that does not end the file: the copy carries none, and the
// book is signed after packing.
void LeaveOutSignature(TFileStream& player, std::int64_t playerBytes, TFileStream& out, const std::string& name) {
  const std::optional<TSecurityDirectory> directory = ReadSecurityDirectory(player);
  // Nothing is cleared when there is no directory, when it is empty, or when its 8-byte entry lies
  // beyond the copied bytes and so is not in out.
  if (!directory || !directory->Present() || directory->EntryOffset + 8 > playerBytes) return;
  std::cerr << "note: " << name << " is signed; the signature is left out of the book (sign the book after packing)\n";
  const std::uint8_t cleared[8] = {};
  // The position is saved and restored so that the archive is appended after the copied player,
  // not after the patched entry.
  const std::int64_t end = out.Position();
  out.SetPosition(directory->EntryOffset);
  out.WriteBuffer(cleared, sizeof cleared);
  out.SetPosition(end);
}

}  // namespace

int RunCreate(const std::vector<std::string>& args) {
  const TArgs parsed(args, {"--player", "--out", "--runtime"}, {"--digest"});
  // Help is checked before Required, so --help alone does not fail for lack of --player or --out.
  if (parsed.Help()) {
    std::cout << kCreateHelp;
    return kExitOk;
  }
  const std::string playerName = parsed.Required("--player");
  const std::string outName = parsed.Required("--out");
  if (parsed.Positional().size() != 1) throw EUsageError("create needs exactly one DIR");
  const std::string dir = parsed.Positional()[0];
  const bool digest = parsed.Flag("--digest");
  // The temporary name is computed before scanning so it can be passed to ScanBookDirectory
  // together with the output name.
  const std::string temporary = TemporaryNameBeside(outName);

  std::vector<TBookFile> files = ScanBookDirectory(dir, {outName, temporary});
  if (const auto runtime = parsed.Value("--runtime")) {
    // A runtime that may fail loaded from memory is still packed: the publisher decides.
    if (const auto warning = CheckRuntimeImage(*runtime, playerName)) std::cerr << "warning: " << *warning << "\n";
    TFileStream runtimeFile(*runtime, TFileStream::TMode::Read);
    // This size is checked again at write time, as the scanned files' sizes are.
    files.push_back({kRuntimeEntryName, *runtime, runtimeFile.Size()});
  }
  SortAndCheckDuplicates(files);

  std::vector<std::string> names;
  for (const TBookFile& file : files) names.push_back(file.Name);
  // The index lists the sorted names and is written as the first entry, ahead of the files in the
  // same order.
  const std::string index = BuildIndexText(names);

  TFileStream player(playerName, TFileStream::TMode::Read);
  const std::int64_t playerBytes = PlayerImageBytes(player, playerName);
  // The index's size comes first, matching write order. total is known before anything is written.
  // For example, a 1,000,000-byte player and a 500,000-byte section give 1,500,000, which is
  // checked against the limit and used as the progress range.
  std::vector<std::int64_t> sizes{static_cast<std::int64_t>(index.size())};
  for (const TBookFile& file : files) sizes.push_back(file.Size);
  const std::int64_t total = playerBytes + TExtentWriter::SectionSizeFor(sizes, digest);
  if (total > kExtentMaxFileSize) {
    throw std::runtime_error("\"" + outName + "\" would be " + std::to_string(total) +
                             " bytes; a book must stay below 2 GiB (2147483648 bytes)");
  }

  TProgress progress("packing " + outName, total);
  try {
    {
      // The inner scope ends before ReplaceFileWith, so out's destructor has run before the
      // temporary is renamed over outName.
      TFileStream out(temporary, TFileStream::TMode::Create);
      player.SetPosition(0);
      // Copies exactly playerBytes from offset 0, which leaves out any archive or certificate
      // table beyond them.
      out.CopyFrom(player, playerBytes);
      LeaveOutSignature(player, playerBytes, out, playerName);
      // Progress advances only by the player and file bytes; the index and section overhead count
      // toward total but are not advanced.
      progress.Advance(playerBytes);
      TExtentWriter writer(out, digest);
      writer.AddEntry(index.data(), static_cast<std::int64_t>(index.size()));
      for (const TBookFile& file : files) {
        TFileStream source(file.Source, TFileStream::TMode::Read);
        // A file resized since scanning would no longer match the sizes that total and the limit
        // check came from, so packing stops.
        if (source.Size() != file.Size) throw std::runtime_error("\"" + file.Source + "\" changed while packing");
        writer.AddEntry(source, file.Size);
        progress.Advance(file.Size);
      }
      // Finish runs before Flush, so what it writes is flushed with the rest.
      writer.Finish();
      out.Flush();
    }
    ReplaceFileWith(temporary, outName);
  } catch (...) {
    RemoveFileQuietly(temporary);
    throw;
  }
  progress.Done();
  // total is the size computed before writing, not one measured from the file.
  std::cout << "wrote " << outName << ": " << files.size() << " files, " << total << " bytes"
            << (digest ? ", with digest" : "") << "\n";
  return kExitOk;
}

}  // namespace leafmark::pack
