// The stand-in runtime's stage, compiled into this test with a recorder of its events: movies
// fetched by path (CreateFileW and ReadFile) and by file URL (a URL moniker), read, acted on
// (FSCommand, a load into _level1) and painted. The system's functions serve the fetches here;
// the player's replacements are met in the tests of the stand-in served by the player.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "standin_runtime/com_object.h"
#include "standin_runtime/md5.h"
#include "standin_runtime/movie_fetch.h"
#include "standin_runtime/runtime_module.h"
#include "standin_runtime/stage.h"
#include "standin_runtime/trace.h"
#include "tests/standin_runtime/standin_trace.h"
#include "tests/standin_runtime/test_movies.h"
#include "tests/support/message_pump.h"
#include "tests/support/temp_dir.h"

namespace leafmark {
namespace {

using test::TBytes;
using test::TStandinTrace;
using test::TSwfWriter;

// The picture every test paints, together with its single colour packed as 0xRRGGBB and unpacked
// here into the COLORREF layout, so 0x336699 would become RGB(0x33, 0x66, 0x99) and compare
// directly with GetPixel.
const TBytes& kPng = test::TinyPng();
constexpr COLORREF kPngColour =
    RGB(test::kTinyPngColour >> 16, (test::kTinyPngColour >> 8) & 0xFF, test::kTinyPngColour & 0xFF);

// Keeps every stage event in arrival order, so tests can check both the sequence of ready states
// and how many commands were sent.
class TRecorder final : public standin::TStageEvents {
 public:
  void StageReadyStateChange(long state) override { ReadyStates.push_back(state); }
  void StageProgress(long percent) override { Progress.push_back(percent); }
  void StageFSCommand(const std::wstring& command, const std::wstring& args) override {
    Commands.emplace_back(command, args);
  }
  void StageChanged() override { ++Changes; }

  std::vector<long> ReadyStates;
  std::vector<long> Progress;
  std::vector<std::pair<std::wstring, std::wstring>> Commands;
  int Changes = 0;
};

// Both conversions go through std::filesystem::path, so the narrow side uses the platform's narrow
// encoding; traces are matched with these narrow forms.
std::wstring Wide(const std::string& text) { return std::filesystem::path(text).wstring(); }
std::string Narrow(const std::wstring& text) { return std::filesystem::path(text).string(); }

std::wstring FileUrl(const std::string& path) {
  std::wstring url = L"file:///" + Wide(path);
  for (wchar_t& c : url) {
    if (c == L'\\') c = L'/';
  }
  return url;
}

// A memory bitmap to paint into and read back.
class TCanvas {
 public:
  // The negative height makes the DIB top-down, so y grows downward as in Paint's RECT; 32 bits
  // per pixel with BI_RGB, and the pixels are read back through GetPixel rather than the bits
  // pointer.
  TCanvas(int width, int height) : dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
  }
  // The previous object is selected back before the bitmap is deleted, because GDI does not delete
  // a bitmap while it is still selected into a DC.
  ~TCanvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  // Copies are refused because each copy would release the same DC and bitmap again.
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
  HDC Dc() const { return dc_; }
  // GetPixel answers in the same 0x00BBGGRR layout that RGB builds, so results compare directly
  // with RGB values.
  COLORREF Pixel(int x, int y) const { return GetPixel(dc_, x, y); }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

class StandinStage : public ::testing::Test {
 protected:
  // COM and OLE are set up on the test thread for the URL monikers. The trace path is put in the
  // environment before standin::OpenTrace runs, and Trace() reads the same file back. NoteAttach
  // is given the executable's own handle because the runtime is compiled into the test.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    traceFile_ = dir_.File("trace.txt");
    SetEnvironmentVariableW(L"LEAFMARK_STANDIN_TRACE", Wide(traceFile_).c_str());
    standin::NoteAttach(GetModuleHandleW(nullptr));
    standin::OpenTrace();
  }
  // Clears the fetch mode first, so a test that asked for "gui" leaves the next one on the default
  // download thread. The trace is closed before its variable goes, and OleUninitialize pairs the
  // call in SetUp.
  void TearDown() override {
    SetEnvironmentVariableW(L"LEAFMARK_STANDIN_FETCH", nullptr);
    standin::CloseTrace();
    SetEnvironmentVariableW(L"LEAFMARK_STANDIN_TRACE", nullptr);
    OleUninitialize();
  }

  // Reads the whole file again on each call, so each call sees every event written so far,
  // including those from earlier loads in the same test.
  TStandinTrace Trace() const { return TStandinTrace::Read(traceFile_); }
  // Pumps until an event of that name and first word is in the trace.
  bool WaitFor(const std::string& event, const std::string& word) const {
    // Pumping lets the stage's messages run on this thread while it waits; ASSERT_TRUE on the
    // result stops a test whose event never comes.
    return test::PumpMessagesUntil([&] { return !Trace().All(event, word).empty(); });
  }
  // Writes the bytes under the temporary directory and returns the full path, which is also the
  // key the trace uses for that movie.
  std::string Write(const std::string& name, const TBytes& bytes) const {
    const std::string path = dir_.File(name);
    test::WriteFileBytes(path, bytes);
    return path;
  }

  test::TTempDir dir_;
  std::string traceFile_;
  TRecorder events_;
};

// Version 9, a 11000 x 8000 frame, 3 frames and a rate of 0x1DF8, an 8.8 fixed-point value: 0x1D
// is 29 and 0xF8/256 is 0.96875, giving the traced "29.96875". The FWS and CWS forms are the
// uncompressed and zlib-compressed files.
TEST_F(StandinStage, FetchesMoviesByPathAndByFileUrlByteExactAndReadsThem) {
  TSwfWriter builder(9, {0, 11000, 0, 8000}, 0x1DF8, 3);
  builder.Background(0x336699).ShowFrame().End();
  const std::string plain = Write("plain.swf", builder.Fws());
  const std::string compressed = Write("compressed.swf", builder.Cws());
  // Via is how the fetch is expected to read the address: "file" for a plain path and "moniker"
  // for a file URL. Bytes is the whole file as written, so the md5 check covers the compressed
  // bytes of a CWS file, not its inflated body.
  struct TCase {
    std::wstring Address;
    TBytes Bytes;
    const char* Signature;
    const char* Via;
  };
  const TCase cases[] = {
      {Wide(plain), builder.Fws(), "FWS", "file"},
      {Wide(compressed), builder.Cws(), "CWS", "file"},
      {FileUrl(plain), builder.Fws(), "FWS", "moniker"},
      {FileUrl(compressed), builder.Cws(), "CWS", "moniker"},
  };
  // On the stage's download thread (the default), and on its own thread when asked.
  for (const bool onGuiThread : {false, true}) {
    // Setting the variable to "gui" moves the fetch onto the GUI thread, and nullptr removes it to
    // restore the default; the received event's Thread field tells the two apart.
    SetEnvironmentVariableW(L"LEAFMARK_STANDIN_FETCH", onGuiThread ? L"gui" : nullptr);
    for (const TCase& c : cases) {
      const std::string url = Narrow(c.Address);
      SCOPED_TRACE(url + (onGuiThread ? " on the GUI thread" : " on the download thread"));
      // A new recorder and stage for each case, so one case's events never count toward another's.
      TRecorder events;
      standin::TStage stage(events);
      stage.Load(0, c.Address);
      // 4 is the complete ready state; the stage reaches it only after the movie has been read.
      ASSERT_TRUE(test::PumpMessagesUntil([&] { return stage.ReadyState() == 4; }));

      const TStandinTrace trace = Trace();
      // back() takes the latest match, because the trace file gathers events from every case and
      // both thread modes of this test.
      const test::TStandinEvent* received = trace.All("received", url).back();
      EXPECT_EQ(received->Thread, onGuiThread ? "main" : "worker");
      EXPECT_EQ((*received)["bytes"], std::to_string(c.Bytes.size()));
      EXPECT_EQ((*received)["md5"], standin::Md5Hex(c.Bytes));
      EXPECT_EQ((*received)["via"], c.Via);
      const auto& movie = *trace.All("movie", url).back();
      EXPECT_EQ(movie["signature"], c.Signature);
      EXPECT_EQ(movie["version"], "9");
      EXPECT_EQ(movie["width"], "11000");
      EXPECT_EQ(movie["height"], "8000");
      EXPECT_EQ(movie["rate"], "29.96875");
      EXPECT_EQ(movie["frames"], "3");
      EXPECT_EQ(movie["background"], "#336699");

      EXPECT_EQ(stage.TotalFrames(), 3);
      // BackgroundColor is a COLORREF, so #336699 is expected as RGB(0x33, 0x66, 0x99), which is
      // 0x00996633 as a long.
      EXPECT_EQ(stage.BackgroundColor(), static_cast<long>(RGB(0x33, 0x66, 0x99)));
      EXPECT_EQ(stage.PercentLoaded(), 100);
      // The last two ready states must be 3 and then 4, in that order.
      ASSERT_GE(events.ReadyStates.size(), 2u);
      EXPECT_EQ(events.ReadyStates.back(), 4);
      EXPECT_EQ(events.ReadyStates[events.ReadyStates.size() - 2], 3);
      EXPECT_EQ(events.Progress.back(), 100);
      EXPECT_GE(events.Changes, 1);
    }
  }
}

TEST_F(StandinStage, ReportsMoviesItCannotFetchOrRead) {
  // FWS and version 9, then the header's little-endian 32-bit file length 200,0,0,0, which is 200;
  // the file holds only 9 bytes, which gives the "9 of 200" in the error.
  const std::string broken = Write("broken.swf", {'F', 'W', 'S', 9, 200, 0, 0, 0, 1});
  const std::string missing = dir_.File("missing.swf");
  standin::TStage stage(events_);
  stage.Load(0, Wide(broken));
  ASSERT_TRUE(WaitFor("movie", broken));
  EXPECT_EQ(Trace().One("movie", broken)["error"], "truncated: 9 of 200 bytes");
  // A movie that cannot be read still takes the stage to ready state 4.
  EXPECT_TRUE(test::PumpMessagesUntil([&] { return stage.ReadyState() == 4; }));

  // A path that cannot be opened is tried as a URL before the fetch is given up.
  stage.Load(0, Wide(missing));
  ASSERT_TRUE(WaitFor("fetch", missing));
  const auto& failed = Trace().One("fetch", missing);
  // The fetch event for a missing path is from the URL attempt, which is why it reports "moniker".
  EXPECT_EQ(failed["via"], "moniker");
  // The wording of the failure is not fixed; it only has to be some error.
  EXPECT_NE(failed["error"], "<no error>");
  EXPECT_TRUE(Trace().All("received", missing).empty());
}

TEST_F(StandinStage, AMovieThatLoadsLevel0IsReplacedAndOnlyTheNewOneCompletes) {
  // A 7-frame target at 12 frames a second (0x0C00 in 8.8), so TotalFrames tells which movie ended
  // up loaded.
  const std::string next = Write("next.swf", TSwfWriter(9, {0, 100, 0, 100}, 0x0C00, 7).End().Fws());
  TSwfWriter first(9, {0, 100, 0, 100}, 0x0C00, 1);
  first.GetUrl("next.swf", "_level0").End();
  const std::string start = Write("start.swf", first.Fws());
  standin::TStage stage(events_);
  stage.Load(0, Wide(start));
  // The relative "next.swf" is waited for under its full path, that is, resolved against the
  // directory of start.swf.
  ASSERT_TRUE(WaitFor("movie", next));
  ASSERT_TRUE(test::PumpMessagesUntil([&] { return stage.ReadyState() == 4; }));
  EXPECT_EQ(stage.TotalFrames(), 7);
  // start.swf read (1, 3), replaced (0), next.swf read (1, 3) and complete (4).
  EXPECT_EQ(events_.ReadyStates, (std::vector<long>{1, 3, 0, 1, 3, 4}));
}

// Every movie here has the same single frame, so only the trace's "received" events tell whose
// fetch was served.
TEST_F(StandinStage, ForgetsFetchesOfClearedAndDestroyedStages) {
  TSwfWriter builder(9, {0, 100, 0, 100}, 0x0C00, 1);
  builder.End();
  const std::string first = Write("first.swf", builder.Fws());
  const std::string second = Write("second.swf", builder.Fws());
  const std::string third = Write("third.swf", builder.Fws());
  {
    TRecorder events;
    standin::TStage destroyed(events);
    destroyed.Load(0, FileUrl(first));
  }
  TRecorder clearedEvents;
  standin::TStage cleared(clearedEvents);
  cleared.Load(0, FileUrl(second));
  // A URL fetch at level 0 and a path fetch at level 1, both pending when Clear runs.
  cleared.Load(1, Wide(second));
  cleared.Clear();

  // A later load on another stage is served; by then the others would have been too.
  standin::TStage stage(events_);
  stage.Load(0, FileUrl(third));
  ASSERT_TRUE(test::PumpMessagesUntil([&] { return stage.ReadyState() == 4; }));
  // One more pump gives any late completion from the destroyed or cleared stage a chance to show
  // up before counting.
  test::PumpPendingMessages();
  const TStandinTrace trace = Trace();
  EXPECT_EQ(trace.All("received").size(), 1u);
  EXPECT_EQ(trace.All("received", Narrow(FileUrl(third))).size(), 1u);
  // The cleared stage stays empty, with no movie, no frames and no commands.
  EXPECT_EQ(cleared.ReadyState(), 0);
  EXPECT_EQ(cleared.TotalFrames(), 0);
  EXPECT_TRUE(clearedEvents.Commands.empty());
}

TEST_F(StandinStage, ActsOnFsCommandsAndPaintsAPictureLoadedIntoLevel1) {
  TSwfWriter builder(6, {0, 2000, 0, 2000}, 0x0C00, 1);
  // Version 6; a GetUrl to "FSCommand:fullscreen" is how a movie sends an FSCommand, and the
  // GetUrl2 loads a relative picture into _level1.
  builder.Background(0x336699).GetUrl("FSCommand:fullscreen", "true").GetUrl2("pictures/pic.png", "_level1");
  builder.ShowFrame().End();
  std::filesystem::create_directory(dir_.File("pictures"));
  const std::string movie = Write("book.swf", builder.Fws());
  const std::string picture = Write("pictures/pic.png", kPng);
  const std::wstring pictureUrl = FileUrl(picture);

  for (const std::wstring& address : {Wide(movie), FileUrl(movie)}) {
    const bool byPath = address[0] != L'f';
    // By path, the relative picture is joined to the movie's folder with a backslash; by URL, it
    // resolves to the picture's own file URL.
    const std::string expectedPicture = byPath ? Narrow(Wide(dir_.File("pictures")) + L"\\pic.png") : Narrow(pictureUrl);
    SCOPED_TRACE(expectedPicture);
    TRecorder events;
    standin::TStage stage(events);
    stage.Load(0, address);
    ASSERT_TRUE(WaitFor("image", expectedPicture));

    const TStandinTrace trace = Trace();
    const auto& image = trace.One("image", expectedPicture);
    EXPECT_EQ(image["width"], "4");
    EXPECT_EQ(image["height"], "2");
    EXPECT_EQ(trace.One("received", expectedPicture)["md5"], standin::Md5Hex(kPng));
    EXPECT_EQ(trace.One("received", expectedPicture)["via"], byPath ? "file" : "moniker");
    EXPECT_EQ(trace.All("fscommand", "fullscreen").back()->Words, (std::vector<std::string>{"fullscreen", "true"}));
    // The one FSCommand reaches the events exactly once, even though the frame also loads a
    // picture.
    ASSERT_EQ(events.Commands.size(), 1u);
    EXPECT_EQ(events.Commands[0], std::make_pair(std::wstring(L"fullscreen"), std::wstring(L"true")));

    // 4 x 2 scaled into 100 x 100: 100 x 50, centred over the movie's background.
    TCanvas canvas(100, 100);
    // The scale is min(100/4, 100/2) = 25, so the picture fills rows 25 to 75; (50,50) and (2,30)
    // fall inside it, and (50,10) and (50,90) fall on the background above and below.
    stage.Paint(canvas.Dc(), RECT{0, 0, 100, 100});
    EXPECT_EQ(canvas.Pixel(50, 50), kPngColour);
    EXPECT_EQ(canvas.Pixel(2, 30), kPngColour);
    EXPECT_EQ(canvas.Pixel(50, 10), RGB(0x33, 0x66, 0x99));
    EXPECT_EQ(canvas.Pixel(50, 90), RGB(0x33, 0x66, 0x99));

    // Without a movie the stage is white.
    stage.Clear();
    stage.Paint(canvas.Dc(), RECT{0, 0, 100, 100});
    EXPECT_EQ(canvas.Pixel(50, 50), RGB(255, 255, 255));
  }
}

// Each frame sends "page" with its number, then (unless told otherwise) stops.
TSwfWriter& PageFrame(TSwfWriter& writer, int page, bool stop = true) {
  // The actions go into one DoAction on the frame, and ShowFrame closes it; the writer is returned
  // so that End can be chained.
  test::TSwfActions actions;
  actions.FsCommand("page", std::to_string(page));
  if (stop) actions.Stop();
  return writer.DoAction(actions).ShowFrame();
}

// Keeps only the "page" arguments, in the order they were sent.
std::vector<std::wstring> Pages(const TRecorder& events) {
  std::vector<std::wstring> pages;
  for (const auto& [command, args] : events.Commands) {
    if (command == L"page") pages.push_back(args);
  }
  return pages;
}

TEST_F(StandinStage, PlaysTheTimelineAtItsRateUntilAFrameStopsIt) {
  // 0x3200 in 8.8 fixed point is 50.0, so each frame lasts 20 ms.
  TSwfWriter writer(8, {0, 2000, 0, 2000}, 0x3200, 4);  // 50 frames a second
  PageFrame(writer, 1, false);
  PageFrame(writer, 2, false);
  PageFrame(writer, 3, true);
  PageFrame(writer, 4, false).End();
  const std::string movie = Write("timeline.swf", writer.Fws());
  standin::TStage stage(events_);
  stage.Load(0, Wide(movie));
  ASSERT_TRUE(test::PumpMessagesUntil([&] { return Pages(events_).size() == 3; }));
  // CurrentFrame counts from zero, so 2 is the third frame, the one that stops.
  EXPECT_EQ(stage.CurrentFrame(), 2);
  EXPECT_FALSE(stage.Playing());
  // Stopped: a good many frame times later it is still at the third frame.
  test::PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(Pages(events_), (std::vector<std::wstring>{L"1", L"2", L"3"}));
  std::vector<std::string> frames;
  // The trace numbers frames from one, unlike CurrentFrame.
  for (const auto* line : Trace().All("frame", Narrow(Wide(movie)))) frames.push_back((*line)["number"]);
  EXPECT_EQ(frames, (std::vector<std::string>{"1", "2", "3"}));

  // Played again from outside, it runs on, wraps round to the first frame and stops at the
  // third again.
  stage.SetPlaying(true);
  ASSERT_TRUE(test::PumpMessagesUntil([&] { return Pages(events_).size() == 7; }));
  test::PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(300));
  // From the third frame the timeline goes on to the fourth, which has no stop, wraps to the first
  // and stops again at the third: seven pages in all.
  EXPECT_EQ(Pages(events_), (std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"1", L"2", L"3"}));
}

TEST_F(StandinStage, KeysOnTheButtonsOnTheStageTurnFramesAndSendCommands) {
  using test::TSwfActions;
  namespace key = test::swf_key;
  TSwfWriter writer(8, {0, 2000, 0, 2000}, 0x0C00, 4);
  writer.KeyButton(1, 2,
                   {{key::Right, TSwfActions().NextFrame()},
                    {key::Left, TSwfActions().PreviousFrame()},
                    {key::Home, TSwfActions().GotoFrame(0)},
                    {key::End, TSwfActions().GotoFrame(999)},
                    {'f', TSwfActions().FsCommand("fullscreen", "true")}});
  writer.Place(1, 1);
  PageFrame(writer, 1);
  PageFrame(writer, 2);
  // The button is removed at the third frame, so the fourth frame has no button either.
  writer.Remove(1);  // from the third frame on there is no button
  PageFrame(writer, 3);
  PageFrame(writer, 4);
  writer.End();
  const std::string movie = Write("keys.swf", writer.Fws());
  standin::TStage stage(events_);
  stage.Load(0, Wide(movie));
  // Waits for the first frame's "page 1", so the button is on the stage before any key is pressed.
  ASSERT_TRUE(test::PumpMessagesUntil([&] { return !Pages(events_).empty(); }));

  struct TStep {
    const char* Name;
    std::uint8_t Key;
    long Frame;          // after the key
    const wchar_t* Sent; // the command the key led to, if any
  };
  // Each step starts where the last one left off: Left on the first frame stays put and sends
  // nothing; End asks for frame 999, which clamps to the last, index 3, and runs only that frame's
  // actions, so page 3 is never sent.
  const TStep steps[] = {
      {"left on the first frame", key::Left, 0, nullptr},
      {"right", key::Right, 1, L"page 2"},
      {"f", 'f', 1, L"fullscreen true"},
      {"a key no button waits for", 'x', 1, nullptr},
      {"end: beyond the last frame is the last", key::End, 3, L"page 4"},
      {"right without a button", key::Right, 3, nullptr},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    const std::size_t before = events_.Commands.size();
    // KeyPress runs on this thread and its effects are checked right away, without pumping.
    stage.KeyPress(step.Key);
    EXPECT_EQ(stage.CurrentFrame(), step.Frame);
    if (step.Sent) {
      ASSERT_EQ(events_.Commands.size(), before + 1);
      EXPECT_EQ(events_.Commands.back().first + L" " + events_.Commands.back().second, step.Sent);
    } else {
      EXPECT_EQ(events_.Commands.size(), before);
    }
  }
  // Going back builds the stage again from the first frame: the button is there again.
  stage.GotoFrame(0);
  stage.KeyPress(key::Right);
  EXPECT_EQ(stage.CurrentFrame(), 1);
  EXPECT_EQ(Pages(events_), (std::vector<std::wstring>{L"1", L"2", L"4", L"1", L"2"}));
  const auto keys = Trace().All("key");
  // Seven key events: one for each of the six steps and one for the Right after GotoFrame. keys[1]
  // is the first Right, which ran one action, and keys[3] is the 'x', which found none.
  ASSERT_EQ(keys.size(), 7u);
  EXPECT_EQ((*keys[1])["code"], "2");
  EXPECT_EQ((*keys[1])["actions"], "1");
  EXPECT_EQ((*keys[3])["actions"], "0");
}

TEST_F(StandinStage, AMovieWhoseFramesSendEachOtherBackAndForthIsCutOff) {
  TSwfWriter writer(8, {0, 2000, 0, 2000}, 0x0C00, 2);
  // The first frame sends play to the second and the second sends it back, so without a cut-off
  // the gotos would never end.
  writer.DoAction(test::TSwfActions().GotoFrame(1)).ShowFrame();
  writer.DoAction(test::TSwfActions().GotoFrame(0)).ShowFrame().End();
  const std::string movie = Write("loop.swf", writer.Fws());
  standin::TStage stage(events_);
  stage.Load(0, Wide(movie));
  ASSERT_TRUE(WaitFor("actions", ""));
  ASSERT_TRUE(test::PumpMessagesUntil([&] { return stage.ReadyState() == 4; }));
  // Once cut off, the movie is stopped but still completes.
  EXPECT_FALSE(stage.Playing());
}

// A stream a host hands over with its notifications: it holds what has come so far and
// answers E_PENDING at the end of that until the whole has come, then S_FALSE.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TArrivingStream final : public standin::TComObject<IStream> {
 public:
  // The constructor is private, so the stream can only be made here on the heap and freed through
  // its reference count.
  static TArrivingStream* Make() { return new TArrivingStream(); }
  // Appends to what has arrived so far and leaves the read position alone, so the next Read
  // resumes where the last one stopped.
  void Arrive(const TBytes& bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
  void Complete() { complete_ = true; }

  // Copies min(count, available). A full read is S_OK; a short read is E_PENDING until Complete,
  // then S_FALSE. For example, with 10 bytes available a 4096-byte read takes 10 and answers
  // E_PENDING.
  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) noexcept override {
    const ULONG available = static_cast<ULONG>(data_.size() - position_);
    const ULONG taken = std::min(count, available);
    std::memcpy(buffer, data_.data() + position_, taken);
    position_ += taken;
    if (read) *read = taken;
    if (taken == count) return S_OK;
    return complete_ ? S_FALSE : E_PENDING;
  }
  // Only Read is implemented; a caller that tries any other method gets E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Revert() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) noexcept override { return E_NOTIMPL; }

 private:
  TArrivingStream() = default;
  ~TArrivingStream() override = default;
  TBytes data_;
  std::size_t position_ = 0;
  bool complete_ = false;
};

// A binding a host hands over in OnStartBinding; it counts the aborts asked of it.
class TCountingBinding final : public standin::TComObject<IBinding> {
 public:
  // Like the stream, this is made only through Make; the test releases its reference itself at the
  // end.
  static TCountingBinding* Make() { return new TCountingBinding(); }
  int Aborts = 0;
  // Each call only counts, and S_OK is what the abort trace records as hr.
  HRESULT STDMETHODCALLTYPE Abort() noexcept override {
    ++Aborts;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Suspend() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resume() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPriority(LONG) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBindResult(CLSID*, DWORD*, LPOLESTR*, DWORD*) noexcept override { return E_NOTIMPL; }

 private:
  TCountingBinding() = default;
  ~TCountingBinding() override = default;
};
#pragma GCC diagnostic pop

// Byte i is (i*7 + seed) mod 256, so seed 1 gives 1, 8, 15, ...; different seeds keep the pieces
// apart, so a misplaced or repeated piece fails the byte comparison.
TBytes Pattern(std::size_t size, std::size_t seed) {
  TBytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return bytes;
}

// One notification as a host sends it: the pieces it adds (to the one stream, or in a new
// stream of its own), its flags, and the size it announces.
struct TNotification {
  TBytes Piece;
  DWORD Flags;
  // The total the host announces so far, not the size of this piece.
  DWORD Size;
  // Whether this notification comes in a fresh stream or adds to the previous one.
  bool NewStream;
};

struct TDeliveryCase {
  const char* Name;
  std::vector<TNotification> Notifications;
  bool StopBinding;      // OnStopBinding(S_OK) after the notifications
  bool WholeBeforeStop;  // the fetch is finished (whole) before OnStopBinding
};

std::vector<TDeliveryCase> DeliveryCases() {
  // Pieces of 10, 200000 and 70000 bytes, so the running totals are 10, 200010 and 270010.
  const TBytes a = Pattern(10, 1), b = Pattern(200000, 2), c = Pattern(70000, 3);
  constexpr DWORD first = BSCF_FIRSTDATANOTIFICATION, middle = BSCF_INTERMEDIATEDATANOTIFICATION,
                  last = BSCF_LASTDATANOTIFICATION;
  return {
      {"one growing stream, E_PENDING between, sizes the total so far",
       {{a, first, 10, true}, {{}, middle, 10, false}, {b, middle, 200010, false}, {c, last, 270010, false}},
       true, true},
      {"a new stream each time, sizes the total so far",
       {{a, first, 10, true}, {b, middle, 200010, true}, {c, last, 270010, true}}, true, true},
      {"all at once, first and last", {{a, first | last, 10, true}}, true, true},
      {"no last flag: OnStopBinding ends it", {{a, first, 10, true}, {b, middle, 200010, false}}, true, false},
      // What comes after the last notification is not taken.
      {"data after the last notification", {{a, first | last, 10, true}, {b, first | last, 200000, true}}, false,
       true},
  };
}

TEST(StandinUrlFetch, ReadsOnDataAvailableByItsFlagsAndSizesWholeAndByteExact) {
  // This test has no fixture, so it sets up its own single-threaded apartment.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  for (const TDeliveryCase& c : DeliveryCases()) {
    SCOPED_TRACE(c.Name);
    auto result = std::make_shared<standin::TFetchResult>();
    standin::TComRef<standin::TUrlFetch> fetch;
    standin::TUrlFetch::Create(result, fetch);
    IBindStatusCallback* callback = fetch.Get();
    DWORD flags = 0;
    BINDINFO info{};
    info.cbSize = sizeof info;
    ASSERT_EQ(callback->GetBindInfo(&flags, &info), S_OK);
    // The fetch asks for asynchronous pull binding, so it reads from the stream itself on each
    // notification.
    EXPECT_EQ(flags, static_cast<DWORD>(BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA));
    // OnStartBinding is accepted without a binding object.
    EXPECT_EQ(callback->OnStartBinding(0, nullptr), S_OK);

    TBytes expected;
    standin::TComRef<TArrivingStream> stream;
    for (std::size_t i = 0; i < c.Notifications.size(); ++i) {
      const TNotification& n = c.Notifications[i];
      if (n.NewStream) {
        // The reference Make returned is dropped once stream holds the object.
        TArrivingStream* made = TArrivingStream::Make();
        stream.Reset(made);
        made->Release();
      }
      stream->Arrive(n.Piece);
      if (n.Flags & BSCF_LASTDATANOTIFICATION) stream->Complete();
      // A piece counts as expected only while the fetch is still unfinished, so anything sent
      // after it has finished is left out.
      if (!result->IsFinished()) expected.insert(expected.end(), n.Piece.begin(), n.Piece.end());
      FORMATETC format{0, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
      STGMEDIUM medium{};
      medium.tymed = TYMED_ISTREAM;
      // The medium only points at the stream; pUnkForRelease stays null.
      medium.pstm = stream.Get();
      EXPECT_EQ(callback->OnDataAvailable(n.Flags, n.Size, &format, &medium), S_OK);
    }
    EXPECT_EQ(result->IsFinished(), c.WholeBeforeStop);
    if (c.StopBinding) {
      EXPECT_EQ(callback->OnStopBinding(S_OK, nullptr), S_OK);
    }
    ASSERT_TRUE(result->IsFinished());
    EXPECT_EQ(result->Error, "");
    EXPECT_EQ(result->Bytes, expected);
  }

  // A failed binding is an error; later notifications change nothing.
  auto failed = std::make_shared<standin::TFetchResult>();
  standin::TComRef<standin::TUrlFetch> fetch;
  standin::TUrlFetch::Create(failed, fetch);
  fetch.Get()->OnStopBinding(INET_E_RESOURCE_NOT_FOUND, nullptr);
  EXPECT_TRUE(failed->IsFinished());
  // INET_E_RESOURCE_NOT_FOUND is the HRESULT 0x800C0005, shown in hex in the error text.
  EXPECT_EQ(failed->Error, "the binding failed with 0x800C0005");
  // The fetch is released before CoUninitialize, so it is freed while COM is still set up.
  fetch.Reset(nullptr);
  CoUninitialize();
}

TEST_F(StandinStage, AFetchGivenUpWhileItLoadsAbortsTheBindingItWasGiven) {
  auto result = std::make_shared<standin::TFetchResult>();
  // The URL only keys the trace; no host is contacted, because the test drives the callbacks
  // itself.
  result->Url = L"http://host/slow.swf";
  standin::TComRef<standin::TUrlFetch> fetch;
  standin::TUrlFetch::Create(result, fetch);
  TCountingBinding* binding = TCountingBinding::Make();
  EXPECT_EQ(fetch.Get()->OnStartBinding(0, binding), S_OK);
  fetch.Get()->Abort();
  EXPECT_EQ(binding->Aborts, 1);
  // "yes" means a binding was held when the abort came, and hr is what its Abort returned, S_OK.
  const auto& abort = Trace().One("abort", "http://host/slow.swf");
  EXPECT_EQ(abort["binding"], "yes");
  EXPECT_EQ(abort["hr"], "0x00000000");
  // Once stopped, nothing more is aborted or traced.
  fetch.Get()->OnStopBinding(E_ABORT, nullptr);
  fetch.Get()->Abort();
  EXPECT_EQ(binding->Aborts, 1);
  EXPECT_EQ(Trace().All("abort").size(), 1u);
  fetch.Reset(nullptr);
  // Drops the reference Make gave, after the fetch itself is gone.
  binding->Release();
}

}  // namespace
}  // namespace leafmark
