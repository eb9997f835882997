// Import descriptors, exports, resources, the version resource, the load configuration and the
// TLS directory of PE32 and PE32+ images.
#include <gtest/gtest.h>

#include "runtime_loader/pe_error.h"
#include "runtime_loader/pe_exports.h"
#include "runtime_loader/pe_imports.h"
#include "runtime_loader/pe_load_config.h"
#include "runtime_loader/pe_resources.h"
#include "runtime_loader/pe_tls.h"
#include "runtime_loader/pe_unwind.h"
#include "runtime_loader/pe_version.h"
#include "tests/runtime_loader/placed_image.h"

namespace leafmark::test {
namespace {

// Each parameterized test runs once per format: the parameter is true for PE32+ and false for
// PE32, and every TPeWriter below is built with it.
class PeTablesTest : public ::testing::TestWithParam<bool> {
 protected:
  bool Is64() const { return GetParam(); }
};

// A named function rather than a lambda: the macro wraps the generator in a function whose
// parameter is "info", and GCC's -Wshadow flags a lambda parameter of that name inside it.
std::string FormatName(const ::testing::TestParamInfo<bool>& format) {
  // Gives the instantiated tests readable suffixes, so a failure names the format rather than a
  // parameter index.
  return format.param ? "Pe32Plus" : "Pe32";
}

// testing::Bool() yields false and then true, so every TEST_P here runs against a PE32 image and
// then against a PE32+ one.
INSTANTIATE_TEST_SUITE_P(Pe32AndPe32Plus, PeTablesTest, ::testing::Bool(), FormatName);

std::vector<std::string> Names(const pe::TImportModule& module) {
  std::vector<std::string> names;
  // Ordinal imports carry no name, so they are rendered as "#" plus the decimal ordinal; the
  // expectations below compare against strings such as "#7".
  for (const auto& t : module.Thunks) names.push_back(t.ByOrdinal ? "#" + std::to_string(t.Ordinal) : t.Name);
  return names;
}

// OriginalFirstThunk and FirstThunk list different names, so the test sees which was read.
TEST_P(PeTablesTest, NamesComeFromOriginalFirstThunkOnlyWhenBound) {
  // Each module gives names for FirstThunk, then for OriginalFirstThunk, then a value that is zero
  // only for the first module; the expectations show that a nonzero value plus an
  // OriginalFirstThunk list makes the reader take names from that list, while the third module
  // falls back to FirstThunk because it has none.
  std::vector<TImportedModule> modules = {
      {"unbound.dll", {{"FromFirst"}}, {{"FromOriginal"}}, 0, {}},
      {"bound.dll", {{"FromFirst"}}, {{"FromOriginal"}}, 0xFFFFFFFF, {}},
      {"bound-no-original.dll", {{"FromFirst"}}, {}, 0x12345678, {}},
  };
  TPeWriter writer(Is64());
  writer.AddImports(modules);
  TPlacedImage placed = Place(writer.Build());
  const auto imports = pe::ReadImports(placed.Image, placed.Headers);
  ASSERT_EQ(imports.size(), 3u);
  EXPECT_EQ(imports[0].Name, "unbound.dll");
  EXPECT_EQ(Names(imports[0]), std::vector<std::string>{"FromFirst"});
  EXPECT_EQ(Names(imports[1]), std::vector<std::string>{"FromOriginal"});
  EXPECT_EQ(Names(imports[2]), std::vector<std::string>{"FromFirst"});
  for (std::size_t i = 0; i < 3; ++i) {
    // Whichever array supplied the name, the slot to be patched at load time must be the
    // FirstThunk entry that AddImports recorded in SlotRvas.
    EXPECT_EQ(imports[i].Thunks[0].SlotRva, modules[i].SlotRvas[0]) << "slots are always in FirstThunk";
  }
}

TEST_P(PeTablesTest, OrdinalsAndNamesAreDecodedWithTheFormatsThunkWidth) {
  // An empty name with a number is an ordinal import; 0xFFFF checks that the full 16-bit ordinal
  // survives decoding.
  std::vector<TImportedModule> modules = {
      {"k.dll", {{"Alpha"}, {"", 7}, {"Beta"}, {"", 0xFFFF}}, {}, 0, {}},
  };
  TPeWriter writer(Is64());
  writer.AddImports(modules);
  TPlacedImage placed = Place(writer.Build());
  const auto imports = pe::ReadImports(placed.Image, placed.Headers);
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(Names(imports[0]), (std::vector<std::string>{"Alpha", "#7", "Beta", "#65535"}));

  // Writing a slot fills exactly one thunk of the format's width.
  const std::uint32_t slot = imports[0].Thunks[1].SlotRva;
  // The value is wider than a PE32 thunk, so the check also shows truncation: a PE32 slot keeps
  // only the low 32 bits, 0x55667788.
  pe::WriteImportSlot(placed.Image, placed.Headers, slot, 0x1122334455667788ull);
  if (Is64()) {
    EXPECT_EQ(placed.U64(slot), 0x1122334455667788ull);
  } else {
    EXPECT_EQ(placed.U32(slot), 0x55667788u);
  }
  // Thunk 2 names "Beta", so a nonzero value there shows the write stayed within one slot of the
  // format's width.
  EXPECT_NE(placed.U32(imports[0].Thunks[2].SlotRva), 0u) << "the next slot is untouched";
}

// In PE32+ bit 31 is an ordinary RVA bit, not the ordinal flag.
TEST(PeTablesTest, Pe32PlusReadsBit31AsPartOfANameRva) {
  std::vector<TImportedModule> modules = {{"k.dll", {{"Alpha"}}, {}, 0, {}}};
  TPeWriter writer(true);
  writer.AddImports(modules);
  TPlacedImage placed = Place(writer.Build());
  // Only the low half of the 64-bit thunk is rewritten; since the PE32+ ordinal flag is bit 63,
  // this reads as a name RVA of 0x80000007, outside the image, and must throw instead of yielding
  // ordinal 7.
  WriteU32(placed.Image, modules[0].SlotRvas[0], 0x80000007u);
  EXPECT_THROW(pe::ReadImports(placed.Image, placed.Headers), pe::EPeImageError);
}

TEST_P(PeTablesTest, RefusesBrokenImportTables) {
  struct TCase {
    const char* Name;
    // Offsets follow the 20-byte import descriptor: 12 is its Name RVA and 16 its FirstThunk RVA.
    std::uint32_t DescriptorOffset;  // field within the first descriptor
    std::uint32_t Value;
    const char* Field;
  };
  const TCase cases[] = {
      {"module name outside", 12, 0x7FFFFFF0, "module name"},
      {"thunk array outside", 16, 0x7FFFFFF0, "import thunk"},
      {"no FirstThunk", 16, 0, "FirstThunk"},
  };
  for (const auto& c : cases) {
    std::vector<TImportedModule> modules = {{"k.dll", {{"Alpha"}}, {}, 0, {}}};
    TPeWriter writer(Is64());
    writer.AddImports(modules);
    TPlacedImage placed = Place(writer.Build());
    // The corruption is made after placement, in the loaded layout, so the writer never sees the
    // bad value.
    WriteU32(placed.Image, placed.Headers.Directories[pe::kDirImport].VirtualAddress + c.DescriptorOffset, c.Value);
    try {
      pe::ReadImports(placed.Image, placed.Headers);
      ADD_FAILURE() << c.Name << ": accepted";
    } catch (const pe::EPeImageError& e) {
      // The message must name the field, which tells the three refusals apart rather than just
      // seeing some error.
      EXPECT_NE(std::string(e.what()).find(c.Field), std::string::npos) << c.Name << ": " << e.what();
    }
  }
  // A descriptor table running off the image without a terminator.
  TPeWriter writer(Is64());
  // The declared directory covers a single 20-byte descriptor, and each of the four descriptors
  // written below gets a name so none of them is all zero.
  writer.SetDirectory(pe::kDirImport, 0x1000, 20);
  const auto name = writer.AddString("x.dll");
  for (int i = 0; i < 4; ++i) writer.Put32(0x1000 + 12 + 20 * i, name);
  TPlacedImage placed = Place(writer.Build());
  EXPECT_THROW(pe::ReadImports(placed.Image, placed.Headers), pe::EPeImageError);
}

// Every thunk names its own hint/name entry in a real image, so the names cannot add up to
// more than the image; thunks that all share one long name would otherwise fill memory with
// copies of it (a few megabytes of file asking for hundreds of gigabytes).
TEST_P(PeTablesTest, ImportNamesSharedBeyondTheImageSizeAreRefused) {
  TPeWriter writer(Is64());
  // A two-byte zero hint; the 4096-letter string added next is meant to follow it as that
  // hint/name entry's name.
  const std::uint32_t hintName = writer.Add(TBytes(2, 0), 2);
  writer.AddString(std::string(4096, 'A'));
  const unsigned thunk = Is64() ? 8 : 4;
  // 65 slots: 64 all point at the same hint/name entry and the last is left for the terminating
  // zero thunk.
  const std::uint32_t thunks = writer.Reserve(65 * thunk);
  for (std::uint32_t i = 0; i < 64; ++i) {
    if (Is64()) writer.Put64(thunks + i * thunk, hintName);
    else writer.Put32(thunks + i * thunk, hintName);
  }
  // 40 bytes hold two 20-byte descriptors; only the first is filled, so the second acts as the
  // terminator.
  const std::uint32_t descriptors = writer.Reserve(40, 4);
  writer.Put32(descriptors + 12, writer.AddString("k.dll"));
  writer.Put32(descriptors + 16, thunks);
  writer.SetDirectory(pe::kDirImport, descriptors, 40);
  const TPlacedImage placed = Place(writer.Build());
  try {
    pe::ReadImports(placed.Image, placed.Headers);
    ADD_FAILURE() << "accepted";
  } catch (const pe::EPeImageError& e) {
    // 64 copies of the 4096-letter name come to 262144 bytes, which the reader is expected to
    // refuse with a message about import names.
    EXPECT_NE(std::string(e.what()).find("import names"), std::string::npos) << e.what();
  }
}

TEST(PeTablesTest, ModuleFileNameDropsTheDirectory) {
  EXPECT_EQ(pe::ModuleFileName("KERNEL32.dll"), "KERNEL32.dll");
  // Both a backslash and a forward slash end the directory part, as the next line checks.
  EXPECT_EQ(pe::ModuleFileName("c:\\windows\\system32\\user32.dll"), "user32.dll");
  EXPECT_EQ(pe::ModuleFileName("lib/x.dll"), "x.dll");
}

TEST_P(PeTablesTest, ExportsAreFoundByExactName) {
  TPeWriter writer(Is64());
  const std::uint32_t code = writer.Reserve(16);
  writer.AddExports({{"DllCanUnloadNow", code + 4, ""},
                     {"DllGetClassObject", code + 8, ""},
                     {"Forwarded", 0, "other.Function"}});
  const TPlacedImage placed = Place(writer.Build());
  // Every lookup goes through the same placed image, so the results differ only by the name asked
  // for.
  auto find = [&](const char* name) { return pe::FindExportRva(placed.Image, placed.Headers, name); };
  EXPECT_EQ(find("DllGetClassObject"), code + 8);
  EXPECT_EQ(find("DllCanUnloadNow"), code + 4);
  // Case, a one-letter-short prefix and a one-letter-longer name must all miss: the match is exact
  // over the whole string.
  EXPECT_EQ(find("dllgetclassobject"), std::nullopt);
  EXPECT_EQ(find("DllGetClassObjec"), std::nullopt);
  EXPECT_EQ(find("DllGetClassObjectX"), std::nullopt);
  EXPECT_EQ(find("Forwarded"), std::nullopt) << "a forwarder is text, not code";
  EXPECT_EQ(pe::ExportNames(placed.Image, placed.Headers),
            (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "Forwarded"}));
}

// Names are compared only as far as their first difference, as the system does: a name that
// differs early costs nothing however long it runs, and so cannot hide a later match (or make
// a look-up among many such names take hours).
TEST_P(PeTablesTest, ExportNamesAreComparedOnlyUpToTheFirstDifference) {
  TPeWriter writer(Is64());
  const std::uint32_t code = writer.Reserve(16);
  // "Unterminated" is only a placeholder; its name pointer is redirected below to a run of
  // letters.
  writer.AddExports({{"Unterminated", code, ""}, {"DllGetClassObject", code + 8, ""}});
  // The first name becomes a run of letters to the very end of the image, with no terminator.
  const std::uint32_t run = writer.Reserve(0, 1);
  // Rounds up to the next 0x1000 boundary; for run = 0x3234 this gives 0x4000, and an already
  // aligned run gives run + 0x1000.
  const std::uint32_t end = (run + 0x1000) & ~0xFFFu;
  writer.Add(TBytes(end - run, 'U'), 1);
  TPlacedImage placed = Place(writer.Build());
  // The run is only useful if it really touches SizeOfImage, so this guards the assumption that
  // the image ends right after it.
  ASSERT_EQ(end, placed.Headers.SizeOfImage) << "the run reaches the end of the image";
  // Offset 32 of the export directory is AddressOfNames; its first entry is replaced so the first
  // exported name starts the run.
  const std::uint32_t namesTable = placed.U32(placed.Headers.Directories[pe::kDirExport].VirtualAddress + 32);
  WriteU32(placed.Image, namesTable, run);
  // "D" differs from "U" at the first byte, so the unterminated run is never scanned to its end
  // and the real export is still found.
  EXPECT_EQ(pe::FindExportRva(placed.Image, placed.Headers, "DllGetClassObject"), code + 8);
  EXPECT_EQ(pe::FindExportRva(placed.Image, placed.Headers, "Missing"), std::nullopt);
  // A name of exactly the run's length matches every byte up to the image end, where the
  // terminator should be, so the reader must throw.
  EXPECT_THROW(pe::FindExportRva(placed.Image, placed.Headers, std::string(end - run, 'U')), pe::EPeImageError)
      << "a name equal up to the end of the image has no terminator";
}

TEST_P(PeTablesTest, NoExportDirectoryMeansNoExport) {
  // An image built with no exports has no export directory; the lookup reports absence rather than
  // throwing.
  const TPlacedImage placed = Place(TPeWriter(Is64()).Build());
  EXPECT_EQ(pe::FindExportRva(placed.Image, placed.Headers, "DllGetClassObject"), std::nullopt);
}

TEST_P(PeTablesTest, RefusesBrokenExportTables) {
  struct TCase {
    const char* Name;
    std::uint32_t DirectoryOffset;
    std::uint32_t Value;
    const char* Field;
  };
  // Offsets follow the 40-byte export directory: 20 NumberOfFunctions, 24 NumberOfNames, 28
  // AddressOfFunctions, 32 AddressOfNames; 40 lies just past it, and that case expects the change
  // to surface as a function address outside the image.
  const TCase cases[] = {
      {"names table outside", 32, 0x7FFFFFF0, "AddressOfNames"},
      {"ordinal index beyond NumberOfFunctions", 20, 0, "NumberOfFunctions"},
      {"functions table outside", 28, 0x7FFFFFF0, "AddressOfFunctions"},
      {"more names than the table holds", 24, 0x40000000, "exported name"},
      {"function outside the image", 40, 0x7FFFFFF0, "lies outside the image"},
  };
  for (const auto& c : cases) {
    TPeWriter writer(Is64());
    writer.AddExports({{"Last", 0x1000, ""}});
    TPlacedImage placed = Place(writer.Build());
    WriteU32(placed.Image, placed.Headers.Directories[pe::kDirExport].VirtualAddress + c.DirectoryOffset, c.Value);
    try {
      pe::FindExportRva(placed.Image, placed.Headers, "Missing");
      // "Missing" walks the names without a match, and "Last" then follows a match through the
      // ordinals into the functions table, so damage on either path is reached.
      pe::FindExportRva(placed.Image, placed.Headers, "Last");
      ADD_FAILURE() << c.Name << ": accepted";
    } catch (const pe::EPeImageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Field), std::string::npos) << c.Name << ": " << e.what();
    }
  }
}

// Widens each byte to one UTF-16 unit; used only with ASCII literals here.
std::u16string U16(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

TEST_P(PeTablesTest, ResourcesByTypeNameOrIdAndLanguage) {
  TPeWriter writer(Is64());
  // Two languages of one named type-12 resource, plus ID names and a named type-4 entry, so
  // lookups must tell apart type, name kind and language.
  writer.AddResources({
      {12, U16("ARROW"), 1033, {1, 1}},
      {12, U16("ARROW"), 1031, {2, 2, 2}},
      {12, std::uint16_t{5}, 0, {3}},
      {4, std::uint16_t{5}, 0, {4, 4}},
      {4, U16("MENU"), 0x0409, {5}},
  });
  const TPlacedImage placed = Place(writer.Build());
  struct TCase {
    std::uint16_t Type;
    pe::TResourceName Name;
    std::uint16_t Language;
    std::optional<std::uint8_t> FirstByte;
    std::uint32_t Size;
  };
  // The MENU entry was added with language 0x0409, which is 1033, so asking for 1033 finds it.
  const TCase cases[] = {
      {12, U16("ARROW"), 1033, 1, 2},
      {12, U16("ARROW"), 1031, 2, 3},
      {12, U16("ARROW"), 0, std::nullopt, 0},  // languages are not tried beyond the one asked
      {12, U16("arrow"), 1033, std::nullopt, 0},
      {12, U16("ARRO"), 1033, std::nullopt, 0},
      {12, std::uint16_t{5}, 0, 3, 1},
      {4, std::uint16_t{5}, 0, 4, 2},
      {4, U16("MENU"), 1033, 5, 1},
      {4, std::uint16_t{6}, 0, std::nullopt, 0},
      {3, std::uint16_t{5}, 0, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto found = pe::FindImageResource(placed.Image, placed.Headers, c.Type, c.Name, c.Language);
    ASSERT_EQ(found.has_value(), c.FirstByte.has_value()) << c.Type << "/" << c.Language;
    if (found) {
      // Each resource's data is filled with a distinct byte, so the first byte shows which entry
      // was returned and Size that its length was taken.
      EXPECT_EQ(placed.Image[found->Rva], *c.FirstByte);
      EXPECT_EQ(found->Size, c.Size);
    }
  }
}

// Offsets of one resource chain, for corrupting it.
struct TResourceChain {
  // The placed image whose resource chain is corrupted in place.
  TPlacedImage Placed;
  // RVA of the root resource directory; subdirectory and data offsets in entries are relative to
  // it.
  std::uint32_t Root = 0;
  // RVAs of the first entry at the type, name and language levels.
  std::uint32_t TypeEntry = 0, NameEntry = 0, LanguageEntry = 0;
};

TResourceChain OneResource(bool is64) {
  TPeWriter writer(is64);
  writer.AddResources({{10, std::uint16_t{1}, 0, {9, 9}}});
  TResourceChain chain;
  chain.Placed = Place(writer.Build());
  chain.Root = chain.Placed.Headers.Directories[pe::kDirResource].VirtualAddress;
  // A resource directory header is 16 bytes, so its first 8-byte entry starts 16 bytes into it.
  auto entryOf = [&](std::uint32_t dirOffset) { return chain.Root + dirOffset + 16; };
  chain.TypeEntry = entryOf(0);
  // An entry's second word is the offset of what it leads to, with the high bit marking a
  // subdirectory; masking it gives the next directory's offset from the root.
  chain.NameEntry = entryOf(chain.Placed.U32(chain.TypeEntry + 4) & 0x7FFFFFFF);
  chain.LanguageEntry = entryOf(chain.Placed.U32(chain.NameEntry + 4) & 0x7FFFFFFF);
  return chain;
}

TEST_P(PeTablesTest, MisshapenResourceDirectoriesEndTheLookUp) {
  auto lookUp = [](const TResourceChain& c) {
    return pe::FindImageResource(c.Placed.Image, c.Placed.Headers, 10, std::uint16_t{1}, 0);
  };
  // The unaltered chain resolves, so each failure below comes from its own corruption.
  ASSERT_TRUE(lookUp(OneResource(Is64())));
  {  // the type's subdirectory is the root itself
    auto c = OneResource(Is64());
    // A subdirectory offset of 0 points back at the root.
    WriteU32(c.Placed.Image, c.TypeEntry + 4, 0x80000000u);
    EXPECT_FALSE(lookUp(c));
  }
  {  // the name level loops back to the root; its entry 10 leads on to the root again
    auto c = OneResource(Is64());
    WriteU32(c.Placed.Image, c.NameEntry + 4, 0x80000000u);
    WriteU32(c.Placed.Image, c.TypeEntry, 1);
    EXPECT_FALSE(lookUp(c));
  }
  {  // the language level holds a directory, one level too deep
    auto c = OneResource(Is64());
    // The language entry is turned into a subdirectory pointing at the language directory itself,
    // which the look-up must not follow.
    WriteU32(c.Placed.Image, c.LanguageEntry + 4, 0x80000000u | (c.Placed.U32(c.NameEntry + 4) & 0x7FFFFFFF));
    EXPECT_FALSE(lookUp(c));
  }
  {  // a data entry where the name directory belongs
    auto c = OneResource(Is64());
    // The type entry takes the language entry's offset, which has no high bit, so the type level
    // leads straight to a data entry.
    WriteU32(c.Placed.Image, c.TypeEntry + 4, c.Placed.U32(c.LanguageEntry + 4));
    EXPECT_FALSE(lookUp(c));
  }
}

TEST_P(PeTablesTest, ResourcesOutsideTheImageAreRefused) {
  {
    auto c = OneResource(Is64());
    // The language entry's offset locates the data entry; its first word, the data RVA, is moved
    // outside the image.
    WriteU32(c.Placed.Image, c.Root + (c.Placed.U32(c.LanguageEntry + 4)), 0x7FFFFFF0);
    EXPECT_THROW(pe::FindImageResource(c.Placed.Image, c.Placed.Headers, 10, std::uint16_t{1}, 0),
                 pe::EPeImageError);
  }
  {
    auto c = OneResource(Is64());
    // A subdirectory offset far beyond the image must throw instead of ending the look-up quietly.
    WriteU32(c.Placed.Image, c.TypeEntry + 4, 0x80000000u | 0x7FFFFF00u);
    EXPECT_THROW(pe::FindImageResource(c.Placed.Image, c.Placed.Headers, 10, std::uint16_t{1}, 0),
                 pe::EPeImageError);
  }
}

// An x64 function table of three entries: a plain one, one with an exception handler, and one
// whose unwind information chains to the first entry.
struct TFunctionTable {
  // The image that holds the table.
  TPlacedImage Placed;
  // RVAs of the function table, the covered code, and the unwind information with a handler and
  // with a chain.
  std::uint32_t Table = 0, Code = 0, HandlerInfo = 0, ChainInfo = 0;
};

TFunctionTable ThreeFunctions(bool is64) {
  TPeWriter writer(is64);
  TFunctionTable t;
  t.Code = writer.Reserve(0x30);
  // Unwind information of version 1 with no flags and no codes.
  const std::uint32_t plain = writer.Add({0x01, 0, 0, 0});
  t.HandlerInfo = writer.Add({0x01 | 0x1 << 3, 4, 2, 0, 0x04, 0x32, 0x00, 0x00});  // two code slots
  writer.Put32(writer.Reserve(4, 4), t.Code + 0x20);                               // the handler
  // The chain flag (4 in the top five bits) means a function entry follows the header, which has
  // no codes here.
  t.ChainInfo = writer.Add({0x01 | 0x4 << 3, 0, 0, 0});
  // The chained entry: begin, end and unwind information of the plain function.
  const std::uint32_t chained = writer.Reserve(12, 4);
  writer.Put32(chained, t.Code);
  writer.Put32(chained + 4, t.Code + 0x10);
  writer.Put32(chained + 8, plain);
  // Three entries of 12 bytes: begin RVA, end RVA and unwind information RVA.
  t.Table = writer.Reserve(36, 4);
  const std::uint32_t entries[3][3] = {{t.Code, t.Code + 0x10, plain},
                                       {t.Code + 0x10, t.Code + 0x20, t.HandlerInfo},
                                       {t.Code + 0x20, t.Code + 0x30, t.ChainInfo}};
  for (std::uint32_t i = 0; i < 3; ++i) {
    for (std::uint32_t f = 0; f < 3; ++f) writer.Put32(t.Table + 12 * i + 4 * f, entries[i][f]);
  }
  // The directory size is the whole table, so exactly three entries are declared.
  writer.SetDirectory(pe::kDirException, t.Table, 36);
  t.Placed = Place(writer.Build());
  return t;
}

TEST(PeUnwindTest, AWellFormedFunctionTableIsCountedAndAPe32OneIgnored) {
  const auto x64 = ThreeFunctions(true);
  // All three entries, including the chained one, pass and are counted.
  EXPECT_EQ(pe::CheckFunctionTable(x64.Placed.Image, x64.Placed.Headers), 3u);
  const auto x86 = ThreeFunctions(false);
  // The same bytes in a PE32 image yield 0: the table is not checked or counted for that format.
  EXPECT_EQ(pe::CheckFunctionTable(x86.Placed.Image, x86.Placed.Headers), 0u);
}

// Once registered, the unwinder trusts the table for addresses beyond the image as well, so
// nothing in it may point outside.
TEST(PeUnwindTest, FunctionTablesPointingOutsideTheImageAreRefused) {
  struct TCase {
    const char* Name;
    // A pointer to member picks which RVA of the fixture the offset is added to.
    std::uint32_t TFunctionTable::*Base;
    std::uint32_t Offset;
    std::uint32_t Value;
    const char* Field;
  };
  const std::uint32_t outside = 0x7FFFFFF0;
  const TCase cases[] = {
      {"function ends beyond the image", &TFunctionTable::Table, 4, outside, "entry 0 covers"},
      {"function ends before it begins", &TFunctionTable::Table, 12 + 4, 0x1000, "entry 1 covers"},
      {"unwind information outside", &TFunctionTable::Table, 8, outside, "entry 0 unwind information"},
      {"shared entry outside", &TFunctionTable::Table, 8, outside | 1, "entry 0 shared entry"},
      {"handler outside", &TFunctionTable::HandlerInfo, 8, outside, "exception handler"},
      {"chained entry ends beyond the image", &TFunctionTable::ChainInfo, 8, outside, "chained entry covers"},
  };
  for (const auto& c : cases) {
    auto t = ThreeFunctions(true);
    // Every case starts from a fresh table, so one corruption never masks another.
    WriteU32(t.Placed.Image, t.*c.Base + c.Offset, c.Value);
    try {
      pe::CheckFunctionTable(t.Placed.Image, t.Placed.Headers);
      ADD_FAILURE() << c.Name << ": accepted";
    } catch (const pe::EPeImageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Field), std::string::npos) << c.Name << ": " << e.what();
    }
  }
  // Unwind information in the image's last four bytes whose two code slots lie beyond it.
  auto t = ThreeFunctions(true);
  const std::uint32_t last = t.Placed.Headers.SizeOfImage - 4;
  // Little-endian bytes 01 00 02 00: version 1 with a code count of 2, so its codes would need
  // four bytes past the image end.
  WriteU32(t.Placed.Image, last, 0x00020001);
  // Entry 0 now uses that last word as its unwind information.
  WriteU32(t.Placed.Image, t.Table + 8, last);
  EXPECT_THROW(pe::CheckFunctionTable(t.Placed.Image, t.Placed.Headers), pe::EPeImageError);
}

TEST(PeVersionTest, ProductVersionIsPackedOneBytePerPartWithSpill) {
  struct TCase {
    std::uint32_t MS, LS, Packed;
    const char* Dotted;
  };
  const TCase cases[] = {
      {0x000A0000, 0x002D0002, 0x0A002D02, "10.0.45.2"},
      {0x00010000, 0x00000000, 0x01000000, "1.0.0.0"},
      {0x0001012C, 0x00000000, 0x022C0000, "1.300.0.0"},  // 300 spills into the major byte
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFEFF, "65535.65535.65535.65535"},
  };
  for (const auto& c : cases) {
    const auto version = pe::ReadProductVersion(VersionResource(c.MS, c.LS, 0x00010002, 0x00030004));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->Packed(), c.Packed) << c.Dotted;
    EXPECT_EQ(version->Dotted(), c.Dotted);
  }
}

TEST(PeVersionTest, BlocksWithoutAFixedPartHaveNoVersion) {
  TBytes block = VersionResource(0x000A0000, 0x002D0002, 0, 0);
  for (std::size_t length = 0; length < 64; ++length) {
    // Every prefix shorter than 64 bytes is too short and yields no version rather than throwing.
    EXPECT_FALSE(pe::ReadProductVersion(std::span(block.data(), length))) << length;
  }
  // 64 bytes are enough to reach the product version.
  EXPECT_TRUE(pe::ReadProductVersion(std::span(block.data(), 64)));
  TBytes unsigned_ = block;
  // Overwriting the word at offset 40 makes the block lose its version, though its length is
  // unchanged.
  WriteU32(unsigned_, 40, 0x12345678);
  EXPECT_FALSE(pe::ReadProductVersion(unsigned_));
}

TEST_P(PeTablesTest, VersionResourceOfAnImage) {
  TPeWriter writer(Is64());
  writer.AddResources({{16, std::uint16_t{1}, 1033, VersionResource(0x000A0000, 0x002D0002, 0x00090000, 0)}});
  const TPlacedImage placed = Place(writer.Build());
  const auto found = pe::FindImageResource(placed.Image, placed.Headers, 16, std::uint16_t{1}, 1033);
  ASSERT_TRUE(found);
  // The data is read from the placed image at the resource's RVA and size, as a loader would find
  // it.
  const auto version = pe::ReadProductVersion(std::span(placed.Image).subspan(found->Rva, found->Size));
  ASSERT_TRUE(version);
  EXPECT_EQ(version->Packed(), 0x0A002D02u);
}

struct TTlsImage {
  // The built file, not yet placed.
  TBytes File;
  // RVA of the TLS directory, as returned by AddTls.
  std::uint32_t Directory = 0;
};

TTlsImage WithTls(bool is64, const TBytes& tlsTemplate, std::uint32_t zeroFill, unsigned callbacks) {
  TPeWriter writer(is64);
  TTlsImage image;
  image.Directory = writer.AddTls(tlsTemplate, zeroFill, callbacks);
  image.File = writer.Build();
  return image;
}

TEST_P(PeTablesTest, TlsDirectoryTellsAMinGwRuntimesMarkersFromThreadLocalData) {
  const std::size_t word = Is64() ? 8 : 4;
  // markerSized is a single zero pointer-wide word; withEpoch adds four bytes whose high byte is
  // set; nonZeroMarkers has one nonzero byte.
  TBytes markerSized(word, 0), withEpoch(word + 4, 0), nonZeroMarkers(word, 0);
  withEpoch[word + 3] = 0x80;  // MSVC's _Init_thread_epoch starts at INT_MIN
  nonZeroMarkers[0] = 1;
  struct TCase {
    const char* Name;
    TBytes Template;
    std::uint32_t ZeroFill;
    unsigned Callbacks;
    bool Static;
  } cases[] = {
      {"a MinGW C runtime's zero markers, one pointer wide", markerSized, 0, 2, false},
      {"no callbacks", markerSized, 0, 0, false},
      {"thread-safe statics' epoch after the markers", withEpoch, 0, 1, true},
      {"zero data beyond the markers", TBytes(2 * word, 0), 0, 2, true},
      {"a zero fill", markerSized, 16, 2, true},
      {"a marker-sized template holding data", nonZeroMarkers, 0, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case builds a fresh image, so the flags below describe only that template.
    const TPlacedImage placed = Place(WithTls(Is64(), c.Template, c.ZeroFill, c.Callbacks).File);
    // The directory holds virtual addresses, so the image base is passed to turn them into RVAs.
    const auto tls = pe::ReadTlsDirectory(placed.Image, placed.Headers, placed.Headers.ImageBase);
    ASSERT_TRUE(tls.has_value());
    EXPECT_EQ(tls->TemplateSize, c.Template.size());
    EXPECT_EQ(tls->ZeroFillSize, c.ZeroFill);
    EXPECT_EQ(tls->Callbacks, c.Callbacks);
    EXPECT_EQ(pe::UsesStaticTls(*tls, Is64()), c.Static);
    // Both checks must agree on every case.
    EXPECT_EQ(pe::StaticTlsFinding(tls, Is64()).has_value(), c.Static);
  }
  const TPlacedImage none = Place(TPeWriter(Is64()).Build());
  EXPECT_FALSE(pe::ReadTlsDirectory(none.Image, none.Headers, none.Headers.ImageBase).has_value());
}

TEST_P(PeTablesTest, TlsDirectoriesPointingOutsideTheImageAreRefused) {
  const std::uint32_t word = Is64() ? 8 : 4;
  struct TCase {
    const char* Name;
    std::uint32_t Field;  // in words from the directory's start
    std::int64_t Change;  // added to the address there
    const char* Reason;
  } cases[] = {
      {"template ends before it starts", 1, -int(word) - 1, "EndAddressOfRawData"},
      {"template runs past the image", 1, 0x10000000, "TLS template"},
      {"callback list outside", 3, 0x10000000, "TLS callback"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTlsImage image = WithTls(Is64(), TBytes(word, 0), 0, 1);
    TPlacedImage placed = Place(image.File);
    // Fields are pointer-wide, so field 1 (EndAddressOfRawData) sits one word and field 3 (the
    // callback list) three words in.
    const std::uint32_t at = image.Directory + c.Field * word;
    // Only the low 32 bits change; with a one-word template, subtracting word + 1 from its end
    // puts the end one byte before its start.
    WriteU32(placed.Image, at, static_cast<std::uint32_t>(placed.U32(at) + c.Change));
    try {
      pe::ReadTlsDirectory(placed.Image, placed.Headers, placed.Headers.ImageBase);
      ADD_FAILURE() << "accepted";
    } catch (const pe::EPeImageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
    }
  }
  // A callback list without its terminating 0 runs into the image's end.
  TTlsImage image = WithTls(Is64(), TBytes(word, 0), 0, 1);
  TPlacedImage placed = Place(image.File);
  // The last whole word of the image, where the filling loop stops.
  const std::uint32_t last = placed.Headers.SizeOfImage - word;
  // The callback list's address minus the image base gives its RVA; every word from there to the
  // end becomes nonzero, leaving no terminator.
  for (std::uint32_t at = placed.U32(image.Directory + 3 * word) - static_cast<std::uint32_t>(placed.Headers.ImageBase);
       at <= last; at += word) {
    WriteU32(placed.Image, at, 0x1234);
  }
  EXPECT_THROW(pe::ReadTlsDirectory(placed.Image, placed.Headers, placed.Headers.ImageBase), pe::EPeImageError);
}

TPlacedImage WithLoadConfig(bool is64, std::uint32_t size, std::uint32_t handlers) {
  TPeWriter writer(is64);
  // Three SafeSEH handlers and guard flags 0x00010500 are written, so each case shows which of
  // them the declared Size lets the reader see.
  writer.AddLoadConfig(size, handlers, 0x00010500);
  return Place(writer.Build());
}

// A field is reported only if the declared Size covers it: in PE32 the handler table and count end
// at 72 and GuardFlags at 92; in PE32+ GuardFlags ends at 148, and no handler count is expected
// for PE32+ in these cases.
TEST(PeLoadConfigTest, FieldsAreReadOnlyWithinTheStructuresOwnSize) {
  struct TCase {
    const char* Name;
    bool Is64;
    std::uint32_t Size;
    std::optional<std::uint64_t> Handlers;
    std::optional<std::uint32_t> GuardFlags;
  } cases[] = {
      {"PE32 before SafeSEH", false, 64, std::nullopt, std::nullopt},
      {"PE32 with SafeSEH", false, 72, 3, std::nullopt},
      {"PE32 with guard flags", false, 92, 3, 0x00010500},
      {"PE32+ before guard flags", true, 112, std::nullopt, std::nullopt},
      {"PE32+ with guard flags", true, 148, std::nullopt, 0x00010500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPlacedImage placed = WithLoadConfig(c.Is64, c.Size, 3);
    const auto config = pe::ReadLoadConfig(placed.Image, placed.Headers);
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->Size, c.Size);
    EXPECT_EQ(config->SEHandlerCount, c.Handlers);
    EXPECT_EQ(config->SEHandlerTable.has_value(), c.Handlers.has_value());
    EXPECT_EQ(config->GuardFlags, c.GuardFlags);
  }
  const TPlacedImage none = Place(TPeWriter(false).Build());
  EXPECT_FALSE(pe::ReadLoadConfig(none.Image, none.Headers).has_value());
  // A Size reaching past the image.
  TPlacedImage huge = WithLoadConfig(false, 72, 3);
  // The first field of the load configuration is its Size; a huge value makes the structure reach
  // past the image.
  WriteU32(huge.Image, huge.Headers.Directories[pe::kDirLoadConfig].VirtualAddress, 0x10000000);
  EXPECT_THROW(pe::ReadLoadConfig(huge.Image, huge.Headers), pe::EPeImageError);
}

}  // namespace
}  // namespace leafmark::test
