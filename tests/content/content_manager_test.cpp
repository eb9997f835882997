// The content manager's movie URLs, registrations and association lists.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "content/association_lists.h"
#include "content/content_manager.h"
#include "content_test_environment.h"
#include "recording_callback.h"
#include "test_control.h"

namespace leafmark::content::test {
namespace {

using com::MakeCom;
using com::TComPtr;

// The backslash form of the URL the manager gives the first movie stream, which gets id 1. Other
// tests reach the same movie through a forward-slash file URL.
const std::wstring kFirstMovieURL =
    L"Z:\\FromMemory\\46A10F369771449587DE913EFC0A258C\\1\\E4ED7C01D28A43418DBF2CB92CC35E56.swf";
// The control is told this URL before every movie URL, so each announcement arrives as a pair of
// calls.
const std::wstring kDummy(DummyMovieURL);

TEST_F(ContentTest, MoviesAreAnnouncedAfterTheDummyURLAndIdsAreNeverReused) {
  const auto first = std::make_unique<TTestControl>();
  // The returned stream is dropped at once. The movie stays registered under id 1 until the
  // control is unregistered.
  ContentManager().CreateMovieStream(first->Link(), false, -1);
  EXPECT_EQ(first->Calls(),
            (std::vector<std::wstring>{L"PutMovie " + kDummy, L"PutMovie " + kFirstMovieURL}));
  // Unregistering frees id 1, but the next movie still gets id 2. The lookups and NewFakeURL below
  // show that ids keep counting up.
  ContentManager().UnregisterControl(first->Link());

  const auto second = std::make_unique<TTestControl>();
  TMemoryStream movie(std::vector<std::uint8_t>{1, 2, 3});
  // A movie copied from a stream is announced with LoadMovie rather than PutMovie, and the 3
  // passed here reappears in both calls.
  ContentManager().CopyMovieFromStream(second->Link(), true, movie, 3);
  const std::wstring secondURL = MakeFakeURL(2);
  EXPECT_EQ(second->Calls(), (std::vector<std::wstring>{L"LoadMovie 3 " + kDummy,
                                                        L"LoadMovie 3 " + secondURL}));
  EXPECT_EQ(ContentManager().FindControl(2).Get(), second.get());
  EXPECT_EQ(ContentManager().FindControl(1).Get(), nullptr);
  // Ids 1 and 2 have been handed out, so the next URL carries 3.
  EXPECT_EQ(ContentManager().NewFakeURL(), MakeFakeURL(3));
}

TEST_F(ContentTest, AProviderRegistrationAnswersExactlyOneDownloadInAnySlashForm) {
  const auto control = std::make_unique<TTestControl>();
  // The stream is kept until the end of the test, so the provider behind it stays open for the
  // callback attached below.
  auto stream = ContentManager().CreateMovieStream(control->Link(), false, -1);
  const std::wstring forward = L"file:///Z:/FromMemory/46A10F369771449587DE913EFC0A258C/1/"
                               L"E4ED7C01D28A43418DBF2CB92CC35E56.swf";
  // Id 2 was never registered in this test, so there is nothing to take.
  EXPECT_FALSE(ContentManager().TakeProvider(MakeFakeURL(2)));
  // The forward-slash file URL matches the backslash URL registered for id 1, and taking it
  // removes the registration.
  const auto provider = ContentManager().TakeProvider(forward);
  ASSERT_TRUE(provider);
  // Even the exact registered spelling now finds nothing, because each registration answers one
  // download only.
  EXPECT_FALSE(ContentManager().TakeProvider(kFirstMovieURL));

  // It is the provider behind the stream handed out.
  const auto callback = MakeCom<TRecordingCallback>();
  provider->SetBindStatusCallback(callback.Get());
  stream->WriteBuffer("swf", 3);
  // Releasing the last stream reference is what sends OnStopBinding. Before this, the sequence
  // would end at OnDataAvailable.
  stream.reset();
  EXPECT_EQ(callback->Sequence(), "OnResponse OnStartBinding OnDataAvailable OnStopBinding");
  EXPECT_EQ(callback->Bytes(), "swf");
}

TEST_F(ContentTest, AMovieStreamWrittenBeforeTheRuntimeAsksIsHeldUntilThen) {
  const auto control = std::make_unique<TTestControl>();
  auto stream = ContentManager().CreateMovieStream(control->Link(), false, -1);
  stream->WriteBuffer("part one ", 9);
  // This write comes from a worker thread while this thread pumps messages. Both pieces must be
  // held together until a bind arrives.
  RunOnWorkerWhilePumping([&] { stream->WriteBuffer("part two", 8); });
  // Built with false, the callback offers no IHttpNegotiate, so no OnResponse is expected.
  const auto callback = MakeCom<TRecordingCallback>(false);
  ContentManager().BindURLToStorage(nullptr, nullptr, __uuidof(IStream), nullptr,
                                    callback.Get(), kFirstMovieURL, nullptr);
  // The held bytes go out as one notification. The end waits for the stream to be released.
  EXPECT_EQ(callback->Sequence(), "OnStartBinding OnDataAvailable");
  EXPECT_EQ(callback->Bytes(), "part one part two");
  stream.reset();
  EXPECT_EQ(callback->Sequence(), "OnStartBinding OnDataAvailable OnStopBinding");
}

TEST_F(ContentTest, AnEmptyMovieEndsLikeAnEmptyFile) {
  const auto control = std::make_unique<TTestControl>();
  TMemoryStream empty;
  ContentManager().CopyMovieFromStream(control->Link(), false, empty, -1);
  const auto callback = MakeCom<TRecordingCallback>();
  EXPECT_EQ(ContentManager().BindURLToStorage(nullptr, nullptr, __uuidof(IStream), nullptr,
                                              callback.Get(), kFirstMovieURL, nullptr),
            MK_S_ASYNCHRONOUS);
  ASSERT_EQ(callback->Sequence(), "OnResponse OnStartBinding OnDataAvailable OnStopBinding");
  // Index 2 is the OnDataAvailable, after OnResponse and OnStartBinding, and it reports 0 bytes.
  EXPECT_EQ(callback->Events()[2].size, 0u);
  EXPECT_EQ(callback->Events().back().result, S_OK);
}

TEST_F(ContentTest, UnregisteringAControlRemovesAllItsMoviesAndNoOtherControls) {
  const auto a = std::make_unique<TTestControl>();
  const auto b = std::make_unique<TTestControl>();
  // Control a holds ids 1, 3 and a later pair for 2, while b registered id 2 first.
  ContentManager().RegisterControl(1, a->Link());
  ContentManager().RegisterControl(2, b->Link());
  ContentManager().RegisterControl(3, a->Link());
  ContentManager().RegisterControl(2, a->Link());  // a second pair for id 2 is never found
  ContentManager().UnregisterControl(a->Link());
  EXPECT_FALSE(ContentManager().FindControl(1));
  // b's pair for id 2 is older, so lookups keep finding b after a is removed.
  EXPECT_EQ(ContentManager().FindControl(2).Get(), b.get());
  EXPECT_FALSE(ContentManager().FindControl(3));
}

TEST_F(ContentTest, LookupsFromOtherThreadsAreSafeWhileTheMainThreadChangesTheLists) {
  const auto control = std::make_unique<TTestControl>();
  std::atomic<bool> stop{false};
  std::atomic<int> lookups{0};
  std::thread reader([&] {
    while (!stop) {
      ContentManager().FindControl(1);
      // No registration matches this URL, so the lookup only reads the lists and never removes
      // anything.
      ContentManager().TakeProvider(L"http://example.com/unknown");
      ++lookups;
    }
  });
  // Each round registers a fresh id and removes it again, so the lists change for as long as the
  // reader runs.
  for (int round = 0; round < 300; ++round) {
    ContentManager().CreateMovieStream(control->Link(), false, -1);
    ContentManager().UnregisterControl(control->Link());
  }
  while (lookups < 100) std::this_thread::yield();
  stop = true;
  reader.join();
  // After the last unregister, no control is left under id 1.
  EXPECT_FALSE(ContentManager().FindControl(1));
}

TEST_F(ContentTest, NobodyAnsweringReleasesTheUnusedProvider) {
  // Not a movie URL, no callback, and a system moniker that finds no file.
  const auto callback = MakeCom<TRecordingCallback>();
  EXPECT_EQ(ContentManager().BindURLToStorage(nullptr, nullptr, __uuidof(IStream), nullptr,
                                              callback.Get(), std::wstring(DummyMovieURL),
                                              nullptr),
            MK_E_NOSTORAGE);
  EXPECT_EQ(callback->Sequence(), "");
  // AddRef followed by Release returning 1 means this test's pointer is the only reference left.
  // The provider made for the unanswered request has let go of the callback.
  callback->AddRef();
  EXPECT_EQ(callback->Release(), 1u);
}

TEST(AssociationLists, StringKeysIgnoreLetterCaseAndKeepTheFirstSpelling) {
  TMapString2String map;
  // The two keys differ only in letter case, so they name one entry, and the second Set overwrites
  // its value.
  map.Set(L"ShockwaveFlash", L"one");
  map.Set(L"SHOCKWAVEFLASH", L"two");
  std::wstring value = L"untouched";
  ASSERT_TRUE(map.Find(L"shockwaveflash", value));
  EXPECT_EQ(value, L"two");
  value = L"untouched";
  // A failed lookup leaves the output argument as it was.
  EXPECT_FALSE(map.Find(L"ShockwaveFlash2", value));
  EXPECT_EQ(value, L"untouched");
}

TEST(AssociationLists, CardinalKeysFindTheFirstValueStored) {
  TMapCardinal2Cardinal map;
  map.Set(5, 1);
  // Unlike the string map, a repeated cardinal key keeps its first value, so a lookup of 5 yields
  // 1.
  map.Set(5, 2);
  // The largest 32-bit key is stored and found like any other key.
  map.Set(0xFFFFFFFFu, 7);
  std::uint32_t value = 99;
  ASSERT_TRUE(map.Find(5, value));
  EXPECT_EQ(value, 1u);
  ASSERT_TRUE(map.Find(0xFFFFFFFFu, value));
  EXPECT_EQ(value, 7u);
  value = 99;
  EXPECT_FALSE(map.Find(6, value));
  EXPECT_EQ(value, 99u);
}

}  // namespace
}  // namespace leafmark::content::test
