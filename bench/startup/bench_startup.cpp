// Start-up under Wine: from the moment the process is started to the main movie's first byte at
// the stand-in runtime (the time= of its "received" line), for a packed book of 13 MB (the
// player, the stand-in as flash.ocx, a small movie and 46 other files: 49 entries) with and
// without a digest; beside a minimal window program of our own, started the same way, to its
// first paint. The three take turns, round by round, after one round left out; medians. One
// MD5 pass over the book, timed in the same run, is what the digest may add. The books carry
// the player and the stand-in as books do: their stripped release copies. It also prints what
// the player adds to a book: this build's release copy, and the 32-bit one that ships when
// LEAFMARK_BENCH_WIN32_PLAYER names it (scripts/bench does).
//   bench_startup [rounds, default 7]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <ole2.h>

#include "app/exe_config.h"
#include "archive/entry_lookup.h"
#include "archive/entry_stream.h"
#include "archive/md5.h"
#include "bench/startup/child_process.h"
#include "bench/support/bench_books.h"
#include "bench/support/bench_figures.h"
#include "bench/support/system_time.h"
#include "runtime_loader/code_providers.h"
#include "runtime_loader/pe_file_image.h"
#include "tests/standin_runtime/standin_trace.h"
#include "tests/support/bin_file.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_book.h"
#include "tools/swf_writer.h"

using namespace leafmark;
using namespace leafmark::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kPatience = std::chrono::seconds(30);

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// One start of the player, in ms from starting it: to the runtime's entry point ("loaded"),
// to the runtime's window ("window created"), to the movie's first byte ("received").
struct TBookStart {
  double EntryPoint = 0;
  double Window = 0;
  double FirstByte = 0;
};

// The time= of the first event named name (and word), in ms after started; -1 while there
// is none, or while its line is still being written.
double EventTime(const test::TStandinTrace& trace, const char* name, const char* word, std::int64_t started) {
  const auto events = trace.All(name, word);
  if (events.empty()) return -1;
  const std::string time = (*events.front())["time"];
  if (time.empty() || time.front() < '0' || time.front() > '9') return -1;
  return static_cast<double>(std::stoll(time) - started) / 1000.0;
}

TBookStart StartBook(const std::string& book, const std::string& trace, const std::string& dir) {
  ::SetEnvironmentVariableA("LEAFMARK_STANDIN_TRACE", trace.c_str());
  const std::int64_t started = SystemMicroseconds();
  const TChildProcess player(Wide(book), L"", Wide(dir));
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    if (player.WaitForExit(10)) throw std::runtime_error("the player ended before its movie came: " + book);
    // Kept whole: All() points into the trace it was asked of.
    const test::TStandinTrace written = test::TStandinTrace::Read(trace);
    TBookStart start;
    start.FirstByte = EventTime(written, "received", "", started);
    if (start.FirstByte < 0) continue;
    start.EntryPoint = EventTime(written, "loaded", "", started);
    start.Window = EventTime(written, "window", "created", started);
    return start;
  }
  std::string lines;
  const test::TStandinTrace written = test::TStandinTrace::Read(trace);
  for (const auto& event : written.Events()) lines += "\n  " + event.Line;
  throw std::runtime_error("no movie reached the stand-in within 30 s: " + book + "; its trace:" + lines);
}

// p50 in ms of runs of step, each on fresh state: prepare runs before each, untimed.
template <class Prepare, class Step>
double StepP50(int runs, Prepare prepare, Step step) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto start = Clock::now();
    step();
    times.push_back(Milliseconds(Clock::now() - start));
  }
  return Percentile(times, 50);
}

// ms from starting the minimal window program to its first paint.
double StartMinimal(const std::string& program, const std::string& timeFile, const std::string& dir) {
  const std::int64_t started = SystemMicroseconds();
  {
    const TChildProcess minimal(Wide(program), L"\"" + Wide(timeFile) + L"\"", Wide(dir));
    if (!minimal.WaitForExit(static_cast<DWORD>(std::chrono::milliseconds(kPatience).count()))) {
      throw std::runtime_error("the minimal window program did not end within 30 s");
    }
  }
  std::ifstream in(timeFile);
  long long painted = 0;
  if (!(in >> painted)) throw std::runtime_error("the minimal window program wrote no time");
  return static_cast<double>(painted - started) / 1000.0;
}

double Median(const std::vector<double>& samples) { return Percentile(samples, 50); }

// What the player adds to a book, at most: the 32-bit release copy's size.
constexpr double kPlayerMegabytesTarget = 0.8;

double Megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

// The size of the file the environment variable names; nothing when it names none.
std::optional<std::uint64_t> SizeOfFileNamedBy(const char* variable) {
  char path[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableA(variable, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
    throw std::runtime_error(std::string(variable) + " names \"" + path + "\", which cannot be read");
  }
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Where start-up's time goes: the three spans the stand-in's trace gives inside the player,
// then the steps of the first span and the settings document timed alone in this process.
void Breakdown(const std::string& plain, const std::string& digest, const std::vector<TBookStart>& plainStarts,
               const std::vector<TBookStart>& digestStarts, double minimal, TFigures& figures) {
  const auto median = [](const std::vector<TBookStart>& starts, auto field) {
    std::vector<double> values;
    for (const TBookStart& start : starts) values.push_back(field(start));
    return Percentile(values, 50);
  };
  const auto span = [&](const char* what, auto field) {
    figures.Detail(Format("  %-64s %8.1f %8.1f", what, median(plainStarts, field), median(digestStarts, field)));
  };
  figures.Detail("where start-up's time goes (ms)                                   13 MB  + digest");
  figures.Detail("in the player, from its stand-in's trace (medians):");
  span("start to the runtime's entry point", [](const TBookStart& s) { return s.EntryPoint; });
  figures.Detail("    (process, modules: OLE, urlmon; book check, runtime read and placement)");
  span("entry point to the runtime's window", [](const TBookStart& s) { return s.Window - s.EntryPoint; });
  figures.Detail("    (application, settings document, window, control created and activated)");
  span("runtime's window to the movie's first byte", [](const TBookStart& s) { return s.FirstByte - s.Window; });
  span("start to the movie's first byte", [](const TBookStart& s) { return s.FirstByte; });
  figures.Detail(Format("  %-64s %8.1f", "the minimal window program: start to its first paint", minimal));

  figures.Detail("steps timed alone in this process (the first run pays for loading the system's modules):");
  const auto row = [&](const std::string& what, double first, double later) {
    figures.Detail(Format("  %-64s %8.1f %8.1f", what.c_str(), first, later));
  };
  const auto once = [](auto step) {
    const auto start = Clock::now();
    step();
    return Milliseconds(Clock::now() - start);
  };
  const auto one = [&](const std::string& what, double ms) { figures.Detail(Format("  %-64s %8.1f", what.c_str(), ms)); };
  one("OLE on this thread (OleInitialize, first)", once([] { ::OleInitialize(nullptr); }));
  one("urlmon loaded (LoadLibrary, first)", once([] { ::LoadLibraryW(L"urlmon.dll"); }));
  // A fresh path for every check: the catalog keeps what it checked by path.
  int copies = 0;
  std::string copy;
  const auto fresh = [&](const std::string& book) {
    return [&, book] {
      copy = book + "." + std::to_string(++copies) + ".exe";
      ::CopyFileA(book.c_str(), copy.c_str(), FALSE);
      // Older than two seconds, as a reader's book: a newer one is checked at every look-up.
      const HANDLE file = ::CreateFileA(copy.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      FILETIME old{};
      ::GetSystemTimeAsFileTime(&old);
      ULARGE_INTEGER value{{old.dwLowDateTime, old.dwHighDateTime}};
      value.QuadPart -= 600000000ull;  // a minute ago
      old.dwLowDateTime = value.LowPart;
      old.dwHighDateTime = value.HighPart;
      ::SetFileTime(file, nullptr, nullptr, &old);
      ::CloseHandle(file);
    };
  };
  row("book check (first look-up: trailer, index, without / with digest)",
      StepP50(5, fresh(plain), [&] { GetEntryNumber("flash.ocx", copy); }),
      StepP50(5, fresh(digest), [&] { GetEntryNumber("flash.ocx", copy); }));
  one("runtime read from the book by the loader (one look-up, one read)",
      StepP50(5, [] {}, [&] { pe::ReadFileImage(*OpenEntryStream("flash.ocx", plain)); }));
  const std::unique_ptr<TMemoryStream> image = ReadEntryToMemory("flash.ocx", plain);
  std::unique_ptr<TFlashOCXCodeProviderBasedOnStream> provider;
  one("runtime placed, imports bound, entry point run (code provider)",
      StepP50(5, [&] { provider.reset(); }, [&] { provider = std::make_unique<TFlashOCXCodeProviderBasedOnStream>(image.get()); }));
  provider.reset();
  const auto settings = [&] {
    const std::unique_ptr<TMemoryStream> bytes = ReadEntryToMemory(TExeConfigInfo::ConfigFileName(), plain);
    TExeConfigInfo config;
    config.LoadFromStream(*bytes);
  };
  const double settingsFirst = once(settings);
  row("settings document (ExeConfig.xml through MSXML)    first / later", settingsFirst,
      StepP50(5, [] {}, settings));
  figures.Detail("");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  TFigures figures;
  try {
    test::TTempDir dir;
    const std::vector<std::uint8_t> player = test::ReadFileBytes(test::BinFile("..\\release\\leafmark-player.exe"));
    const std::vector<std::uint8_t> standin = test::ReadFileBytes(test::BinFile("..\\release\\flash.ocx"));
    const std::optional<std::uint64_t> player32 = SizeOfFileNamedBy("LEAFMARK_BENCH_WIN32_PLAYER");
    tools::TSwfWriter movie(8, tools::TSwfFrame{0, 11000, 0, 8000}, 12 << 8, 1);
    const tools::TBytes swf = movie.Background(0x336699).ShowFrame().End().Fws();

    const std::string settings = tools::SampleExeConfig("Start-up");
    std::vector<TBookEntry> entries = {{"book.swf", 0, swf},
                                       {"flash.ocx", 0, standin},
                                       {"ExeConfig.xml", 0, std::vector<std::uint8_t>(settings.begin(), settings.end())}};
    AddFiller(entries, static_cast<std::int64_t>(player.size()), 49, 13 << 20);
    const std::string plain = dir.File("book_13mb.exe"), digest = dir.File("book_13mb_digest.exe");
    Progress("writing the books");
    const std::int64_t bookBytes = WriteBook(plain, player, entries, false);
    WriteBook(digest, player, entries, true);
    const std::string minimal = test::BinFile("startup_minimal_window.exe");
    // The player checks a book written within the last two seconds again at every look-up, as
    // it may still be changing: the books must be older than that, as a reader's book is.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    std::vector<double> minimalTimes, plainTimes, digestTimes;
    std::vector<TBookStart> plainStarts, digestStarts;
    for (int round = 0; round <= rounds; ++round) {
      Progress(round == 0 ? "a first round, left out" : "round " + std::to_string(round) + " of " + std::to_string(rounds));
      const std::string n = std::to_string(round);
      const double m = StartMinimal(minimal, dir.File("minimal_" + n + ".txt"), dir.Path());
      const TBookStart p = StartBook(plain, dir.File("trace_plain_" + n + ".log"), dir.Path());
      const TBookStart d = StartBook(digest, dir.File("trace_digest_" + n + ".log"), dir.Path());
      if (round == 0) continue;
      minimalTimes.push_back(m);
      plainTimes.push_back(p.FirstByte);
      digestTimes.push_back(d.FirstByte);
      plainStarts.push_back(p);
      digestStarts.push_back(d);
    }
    ::SetEnvironmentVariableA("LEAFMARK_STANDIN_TRACE", nullptr);

    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(digest);
    std::vector<double> md5Times;
    TMD5Digest sum{};
    for (int i = 0; i < 5; ++i) {
      const auto start = Clock::now();
      sum = MD5Buffer(bytes.data(), bytes.size());
      md5Times.push_back(Milliseconds(Clock::now() - start));
    }

    const double m = Median(minimalTimes), p = Median(plainTimes), d = Median(digestTimes), md5 = Median(md5Times);
    Progress("timing the start-up's steps in this process");
    Breakdown(plain, digest, plainStarts, digestStarts, m, figures);
    figures.Figure("startup_minimal_window_p50", m, "ms");
    figures.Figure("startup_book_13mb_p50", p, "ms");
    figures.Figure("startup_book_13mb_digest_p50", d, "ms");
    figures.Figure("md5_pass_book_13mb", md5, "ms");
    figures.Figure(sizeof(void*) == 8 ? "player_win64_release_size" : "player_win32_release_size",
                   Megabytes(player.size()), "MB");
    if (player32 && sizeof(void*) == 8) figures.Figure("player_win32_release_size", Megabytes(*player32), "MB");
    figures.Target(Format("start-up of the 13 MB book %.1f ms <= 1.5 x the minimal window program = %.1f ms", p, 1.5 * m),
                   p <= 1.5 * m);
    figures.Target(Format("start-up of the 13 MB book with a digest %.1f ms <= 1.5 x the minimal window program + one MD5 "
                          "pass = %.1f ms",
                          d, 1.5 * m + md5),
                   d <= 1.5 * m + md5);
    const std::optional<std::uint64_t> shipped = sizeof(void*) == 4 ? std::optional<std::uint64_t>(player.size()) : player32;
    if (shipped) {
      figures.Target(Format("the win32 player adds %.2f MB <= %.1f MB to a book", Megabytes(*shipped), kPlayerMegabytesTarget),
                     Megabytes(*shipped) <= kPlayerMegabytesTarget);
    } else {
      figures.Target(Format("the win32 player adds <= %.1f MB to a book: not measured, LEAFMARK_BENCH_WIN32_PLAYER is not set",
                            kPlayerMegabytesTarget),
                     false);
    }
    const auto row = [&](const char* what, const std::vector<double>& times) {
      std::string line = Format("%-22s min %7.1f  median %7.1f  max %7.1f  ms:", what,
                                *std::min_element(times.begin(), times.end()), Median(times),
                                *std::max_element(times.begin(), times.end()));
      for (const double t : times) line += Format(" %.1f", t);
      figures.Detail(line);
    };
    row("minimal window", minimalTimes);
    row("book 13 MB", plainTimes);
    row("book 13 MB, digest", digestTimes);
    row("MD5 pass over the book", md5Times);
    figures.Detail(Format("The book: %lld bytes, 49 entries (the index, book.swf of %zu bytes, flash.ocx, 46 files); "
                          "MD5 of the one with a digest %s.",
                          static_cast<long long>(bookBytes), swf.size(), MD5ToHex(sum).c_str()));
    figures.Detail("Times are system time: taken here just before CreateProcessW, and in the started program (the");
    figures.Detail("minimal window at its first WM_PAINT, the stand-in when the movie's first bytes came). The player");
    figures.Detail("runs without its log; each program is ended once its time is known.");
    figures.Detail(Format("The player in the books: release/leafmark-player.exe, %zu bytes (%.2f MB), stripped, its debug",
                          player.size(), Megabytes(player.size())));
    figures.Detail("information beside it in leafmark-player.exe.debug; the stand-in likewise (release/flash.ocx).");
  } catch (const std::exception& error) {
    figures.Failed(error.what());
  }
  return figures.Print();
}
