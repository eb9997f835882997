// The player with the stand-in behaving as a real runtime does: fetching on a download thread
// of its own, raising and catching an exception inside its image while it loads the movie,
// replacing a layer's movie while it still loads, and miscounting its site.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/app/standin_book.h"
#include "tests/standin_runtime/test_movies.h"

namespace leafmark::test {
namespace {

using namespace std::chrono_literals;

const std::string kPicture(TinyPng().begin(), TinyPng().end());

std::string MovieBytes(const std::function<void(TSwfWriter&)>& actions = {}) {
  TSwfWriter movie(8, TSwfFrame{0, 11000, 0, 8000}, 12 << 8, 1);
  movie.Background(0x336699);
  if (actions) actions(movie);
  const TBytes swf = movie.ShowFrame().End().Fws();
  return std::string(swf.begin(), swf.end());
}

TBookFiles Book(const std::string& movie, TBookFiles more = {}) {
  more.emplace_back("ExeConfig.xml", ExeConfigXml("Book", "1", "640", "480"));
  more.emplace_back("book.swf", movie);
  return more;
}

class PlayerDemandingRuntime : public StandinBook {
 protected:
  // Closes the window and expects the player to end well.
  void CloseAndExpectExitCode0(TPlayer& player) {
    player.Post(WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    ASSERT_TRUE(player.WaitForExit(20s, exitCode)) << TraceText();
    EXPECT_EQ(exitCode, 0u) << TraceText();
  }
};

// Further movies and pictures, by URL and by path, all come on the download thread and arrive
// whole; the movie's own reading raised and caught an exception inside the runtime.
TEST_F(PlayerDemandingRuntime, FetchesOnItsDownloadThreadAndCatchesItsOwnException) {
  const std::string page = MovieBytes();
  const std::string movie = MovieBytes([](TSwfWriter& m) {
    m.GetUrl(MovieFolderUrl() + "pages/page.swf", "_level1");
    m.GetUrl("pics/a.png", "_level2");
    m.GetUrl(MovieFolderUrl() + "pics/b.png", "_level3");
  });
  TPlayer player = Start(Book(movie, {{"pages/page.swf", page}, {"pics/a.png", kPicture}, {"pics/b.png", kPicture + "b"}}));
  ASSERT_TRUE(player.WaitForWindow());
  ASSERT_TRUE(WaitForTrace(player, [](const TStandinTrace& trace) {
    return trace.All("received").size() == 4 && trace.All("image").size() == 2 && trace.All("movie").size() == 2;
  })) << TraceText();

  const TStandinTrace trace = Trace();
  // Each file once, whole: the main movie, a page movie by URL, pictures by path and by URL.
  for (const std::string& bytes : {movie, page, kPicture, kPicture + "b"}) {
    const TStandinEvent* found = nullptr;
    for (const TStandinEvent* event : trace.All("received")) {
      if ((*event)["md5"] == Md5Hex(bytes)) found = event;
    }
    ASSERT_NE(found, nullptr) << Md5Hex(bytes) << "\n" << TraceText();
    EXPECT_EQ(found->Thread, "worker") << found->Line;
    EXPECT_EQ((*found)["bytes"], std::to_string(bytes.size()));
  }
  // The movies are read and acted on on the GUI thread.
  for (const TStandinEvent* event : trace.All("movie")) EXPECT_EQ(event->Thread, "main");

  const TStandinEvent& exception = trace.One("exception");
#if defined(_WIN64)
  EXPECT_EQ(exception["kind"], "c++");
  EXPECT_EQ(exception["code"], "0x20474343");
#else
  EXPECT_EQ(exception["kind"], "seh");
  EXPECT_EQ(exception["code"], "0xC0000005");
#endif
  EXPECT_EQ(exception["caught"], "yes");
  CloseAndExpectExitCode0(player);
}

// The movie loads one picture into a layer and, before it can have come, another over it:
// only the second is shown.
TEST_F(PlayerDemandingRuntime, ALayerReplacedWhileItLoadsShowsOnlyTheNewPicture) {
  const std::string movie = MovieBytes([](TSwfWriter& m) {
    m.GetUrl(MovieFolderUrl() + "pics/first.png", "_level1");
    m.GetUrl(MovieFolderUrl() + "pics/second.png", "_level1");
  });
  TPlayer player = Start(Book(movie, {{"pics/first.png", kPicture + "1"}, {"pics/second.png", kPicture + "2"}}));
  ASSERT_TRUE(player.WaitForWindow());
  const std::string second = MovieFolderUrl() + "pics/second.png";
  ASSERT_TRUE(WaitForTrace(player, [&](const TStandinTrace& trace) { return !trace.All("image", second).empty(); }))
      << TraceText();
  ASSERT_TRUE(player.Settle(log));
  const TStandinTrace trace = Trace();
  EXPECT_TRUE(trace.All("image", MovieFolderUrl() + "pics/first.png").empty()) << TraceText();
  EXPECT_EQ(trace.One("received", second)["md5"], Md5Hex(kPicture + "2"));
  CloseAndExpectExitCode0(player);
}

struct TCountingFaultCase {
  const char* Name;
  const char* Faults;
  std::vector<std::string> Acting;  // the faults named in the trace
};

class PlayerCountingFaults : public PlayerDemandingRuntime,
                             public ::testing::WithParamInterface<TCountingFaultCase> {
 protected:
  void TearDown() override {
    ::SetEnvironmentVariableA("LEAFMARK_STANDIN_FAULTS", nullptr);
    PlayerDemandingRuntime::TearDown();
  }
};

TEST_P(PlayerCountingFaults, ThePlayerRunsOnAndEndsWell) {
  const TCountingFaultCase& c = GetParam();
  ::SetEnvironmentVariableA("LEAFMARK_STANDIN_FAULTS", c.Faults);
  TPlayer player = Start(Book(MovieBytes([](TSwfWriter& m) { m.GetUrl("FSCommand:fullscreen", "false"); })));
  ASSERT_TRUE(player.WaitForWindow());
  ASSERT_TRUE(WaitForTrace(player, [](const TStandinTrace& trace) { return !trace.All("fscommand").empty(); }))
      << TraceText();
  ASSERT_TRUE(player.Settle(log));
  EXPECT_TRUE(player.Running());
  CloseAndExpectExitCode0(player);
  const TStandinTrace trace = Trace();
  for (const std::string& fault : c.Acting) {
    const auto acted = trace.All("fault", fault);
    ASSERT_EQ(acted.size(), 1u) << fault << "\n" << TraceText();
    if (fault == "late-site-call") {
      // The control was gone: its site answered as an inert one.
      EXPECT_EQ((*acted[0])["show-object"], "0x8000FFFF");
      EXPECT_EQ((*acted[0])["get-window"], "0x8000FFFF");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PlayerCountingFaults,
    ::testing::Values(TCountingFaultCase{"over_release_site", "over-release-site", {"over-release-site"}},
                      TCountingFaultCase{"late_site_call", "late-site-call", {"late-site-call"}},
                      TCountingFaultCase{"both", "over-release-site,late-site-call",
                                         {"over-release-site", "late-site-call"}}),
    [](const ::testing::TestParamInfo<TCountingFaultCase>& param) { return std::string(param.param.Name); });

}  // namespace
}  // namespace leafmark::test
