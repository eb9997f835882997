// The download engine's sequences towards the runtime's callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "content/content_provider.h"
#include "content_test_environment.h"
#include "recording_callback.h"

namespace leafmark::content::test {
namespace {

using com::MakeCom;
using com::TComPtr;

// References held on obj besides the caller's own.
template <class T>
ULONG OtherReferences(T* object) {
  // AddRef returns the count including the extra reference, and Release returns it after.
  // Subtracting 1 removes the caller's own reference: if only the caller holds the object, AddRef
  // gives 2, Release gives 1, and the result is 0.
  object->AddRef();
  return object->Release() - 1;
}

ULONG WriteTo(IStream& stream, const std::string& bytes) {
  // Starting from 12345 makes a stream that never sets the count show up as a wrong value.
  ULONG written = 12345;
  EXPECT_EQ(stream.Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
  return written;
}

class ContentProviderTest : public ContentTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter chooses whether the recording callback offers IHttpNegotiate, and that decides
  // whether OnResponse events appear.
  bool WithNegotiate() const { return GetParam(); }
  // The expected sequence, without OnResponse when the callback has no IHttpNegotiate.
  std::string Expected(const std::string& withResponse) const {
    if (WithNegotiate()) return withResponse;
    std::string result;
    std::size_t start = 0;
    // The test uses <= so the last name, which has no space after it, is still read. For
    // "OnResponse OnStartBinding": the first pass finds the space at 10 and skips OnResponse. The
    // second pass gets npos clamped to 25, so end is 25, and it keeps OnStartBinding. start
    // becomes 26 and the loop stops. An empty input yields one empty name, which is dropped.
    while (start <= withResponse.size()) {
      const std::size_t end = std::min(withResponse.find(' ', start), withResponse.size());
      const std::string name = withResponse.substr(start, end - start);
      if (!name.empty() && name != "OnResponse") result += (result.empty() ? "" : " ") + name;
      start = end + 1;
    }
    return result;
  }

  // Each test gets a fresh provider and its movie stream, plus a callback matching the parameter.
  TNewContentProvider created_ = CreateContentProvider();
  TComPtr<TRecordingCallback> callback_ = MakeCom<TRecordingCallback>(WithNegotiate());
};

TEST_P(ContentProviderTest, BytesWrittenAndClosedBeforeAttachmentArriveInOneNotification) {
  const std::string movie = PatternBytes(10000);
  EXPECT_EQ(WriteTo(*created_.stream, movie), 10000u);
  created_.stream.Reset();  // the movie stream is closed before the runtime asks
  // Nothing reaches the runtime before a callback is attached, even after the stream is closed.
  EXPECT_EQ(callback_->Sequence(), "");

  created_.provider->SetBindStatusCallback(callback_.Get());

  EXPECT_EQ(callback_->Sequence(),
            Expected("OnResponse OnStartBinding OnDataAvailable OnStopBinding"));
  const auto events = callback_->Events();
  // The data notification is second to last, just before OnStopBinding.
  const TBindEvent& data = events[events.size() - 2];
  EXPECT_EQ(data.flags, DWORD{BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION});
  // In urlmon, the first-data flag is 1 and the last-data flag is 4, so a notification carrying
  // the whole movie has 5.
  EXPECT_EQ(data.flags, 5u);
  EXPECT_EQ(data.size, 10000u);
  EXPECT_TRUE(data.exactFormat);
  EXPECT_TRUE(data.exactMedium);
  EXPECT_EQ(data.bytes, movie);
  EXPECT_EQ(events.back().result, S_OK);
  if (WithNegotiate()) {
    EXPECT_EQ(events.front().responseCode, 200u);
    // SetSize was never called, so the header shows -1 as the length.
    EXPECT_EQ(events.front().headers, L"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n");
  }
}

TEST_P(ContentProviderTest, WritesAfterAttachmentArriveOneByOneAndTheLastReleaseStops) {
  created_.provider->SetBindStatusCallback(callback_.Get());
  EXPECT_EQ(callback_->Sequence(), "");
  EXPECT_EQ(WriteTo(*created_.stream, "ab"), 2u);
  EXPECT_EQ(WriteTo(*created_.stream, "cde"), 3u);
  EXPECT_EQ(WriteTo(*created_.stream, "f"), 1u);
  // Once attached, each write goes out on its own as the write happens, rather than being
  // collected.
  EXPECT_EQ(callback_->Sequence(),
            Expected("OnResponse OnStartBinding OnDataAvailable OnDataAvailable OnDataAvailable"));

  // A supplier that keeps the stream keeps the download open.
  EXPECT_FALSE(callback_->Stopped());
  created_.stream.Reset();
  EXPECT_TRUE(callback_->Stopped());

  std::vector<std::pair<DWORD, std::string>> pieces;
  for (const TBindEvent& event : callback_->Events()) {
    if (event.name != "OnDataAvailable") continue;
    // Every piece carries both first and last flags, so each notification describes only its own
    // bytes.
    EXPECT_EQ(event.flags, 5u);
    EXPECT_TRUE(event.exactFormat && event.exactMedium);
    pieces.emplace_back(event.size, event.bytes);
  }
  EXPECT_EQ(pieces, (std::vector<std::pair<DWORD, std::string>>{{2, "ab"}, {3, "cde"}, {1, "f"}}));
}

TEST_P(ContentProviderTest, NothingWrittenMeansNothingSentAtAll) {
  created_.provider->SetBindStatusCallback(callback_.Get());
  // Attachment alone does not count as data.
  EXPECT_EQ(created_.provider->HasData(), S_FALSE);
  created_.stream.Reset();
  // With nothing written, the runtime sees neither a start nor a stop.
  EXPECT_EQ(callback_->Sequence(), "");
}

TEST_P(ContentProviderTest, AnEmptyWriteBeforeAttachmentCountsAsData) {
  EXPECT_EQ(created_.provider->HasData(), S_FALSE);
  ULONG written = 7;
  // A zero-length write with a null buffer succeeds and sets the count to 0.
  EXPECT_EQ(created_.stream->Write(nullptr, 0, &written), S_OK);
  EXPECT_EQ(written, 0u);
  // Even so, the zero-length write marks the provider as having data, so attachment below starts
  // the binding.
  EXPECT_EQ(created_.provider->HasData(), S_OK);
  created_.provider->SetBindStatusCallback(callback_.Get());
  EXPECT_EQ(callback_->Sequence(), Expected("OnResponse OnStartBinding OnDataAvailable"));
  // The single notification reports a size of 0.
  EXPECT_EQ(callback_->Events().back().size, 0u);
}

TEST_P(ContentProviderTest, AnEmptyWriteAfterAttachmentIsNotifiedToo) {
  created_.provider->SetBindStatusCallback(callback_.Get());
  // The provider's own Write accepts a null count pointer.
  EXPECT_EQ(created_.provider->Write(nullptr, 0, nullptr), S_OK);
  EXPECT_EQ(callback_->Sequence(), Expected("OnResponse OnStartBinding OnDataAvailable"));
  EXPECT_EQ(callback_->Events().back().size, 0u);
  EXPECT_TRUE(callback_->Events().back().exactMedium);
}

TEST_P(ContentProviderTest, SetSizeAfterAttachmentOffersTheHeadersAgainWithTheNewLength) {
  created_.provider->SetBindStatusCallback(callback_.Get());
  ULARGE_INTEGER size{};
  size.QuadPart = 123;
  // Resizing through the stream after attachment sends OnResponse once more.
  EXPECT_EQ(created_.stream->SetSize(size), S_OK);
  WriteTo(*created_.stream, "x");
  EXPECT_EQ(callback_->Sequence(),
            Expected("OnResponse OnResponse OnStartBinding OnDataAvailable"));
  if (WithNegotiate()) {
    const auto events = callback_->Events();
    // Both offerings carry 123, not the -1 a provider without a size would report.
    EXPECT_EQ(events[0].headers, L"HTTP/1.1 200 OK\r\nContent-Length: 123\r\n");
    EXPECT_EQ(events[1].headers, L"HTTP/1.1 200 OK\r\nContent-Length: 123\r\n");
  }
}

TEST_P(ContentProviderTest, ARefusedNotificationFailsTheDownloadAndItsEndSaysSo) {
  // Anything but S_OK refuses the data; the end carries the refusal, or E_FAIL for a success
  // code that is not S_OK.
  const struct {
    HRESULT refusal;
    HRESULT end;
  } cases[] = {{E_ABORT, E_ABORT}, {S_FALSE, E_FAIL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    auto created = CreateContentProvider();
    const auto callback = MakeCom<TRecordingCallback>(WithNegotiate());
    callback->SetDataResult(c.refusal);
    created.provider->SetBindStatusCallback(callback.Get());
    // The refused write reports 0 bytes written.
    EXPECT_EQ(WriteTo(*created.stream, "refused"), 0u);
    // HasData now returns the end result instead of S_OK or S_FALSE.
    EXPECT_EQ(created.provider->HasData(), c.end);  // answered, with a failure
    // Nothing more reaches the runtime after a hole in its data; the calls still succeed.
    callback->SetDataResult(S_OK);
    EXPECT_EQ(WriteTo(*created.stream, "taken"), 0u);
    EXPECT_EQ(created.provider->Write("x", 1, nullptr), S_OK);  // no count asked for
    created.stream.Reset();
    // Only the refused write produced an OnDataAvailable; the later writes were dropped.
    EXPECT_EQ(callback->Sequence(), Expected("OnResponse OnStartBinding OnDataAvailable OnStopBinding"));
    EXPECT_EQ(callback->Events().back().result, c.end);
  }
}

TEST_P(ContentProviderTest, ACallbackWaitingForAnotherThreadsCallIntoTheProviderDoesNotDeadlock) {
  // The runtime, told on one thread, waits for one of its threads that calls the provider
  // (a nested bind, a question to the GUI thread that waits for this download).
  created_.provider->SetBindStatusCallback(callback_.Get());
  std::vector<std::string> answeredInside;
  std::vector<std::thread> others;  // joined at the end: under the fault they wait for the lock
  // On each notification, the hook starts a thread that calls into the provider and waits for it
  // to answer.
  callback_->SetHook([&](const TBindEvent& event) {
    const auto answered = std::make_shared<std::atomic<bool>>(false);
    others.emplace_back([provider = created_.provider, answered] {
      provider->HasData();
      *answered = true;
    });
    // The two-second bound lets a blocked call surface as a missing name in answeredInside instead
    // of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!*answered && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    if (*answered) answeredInside.push_back(event.name);
  });
  WriteTo(*created_.stream, "page");
  created_.stream.Reset();
  for (std::thread& other : others) other.join();
  callback_->SetHook(nullptr);
  const std::string sequence = Expected("OnResponse OnStartBinding OnDataAvailable OnStopBinding");
  EXPECT_EQ(callback_->Sequence(), sequence);
  std::string inside;
  for (const std::string& name : answeredInside) inside += (inside.empty() ? "" : " ") + name;
  // Every notification must have seen the other thread's call answered while it was still running.
  EXPECT_EQ(inside, sequence);
}

TEST_P(ContentProviderTest, AWriteFromInsideANotificationIsSentAfterItOnceInOrder) {
  // A runtime that pumps messages while it is told runs the next queued write inside the
  // notification: every notification still goes out once, in the order of the writes.
  created_.provider->SetBindStatusCallback(callback_.Get());
  bool nested = false;
  callback_->SetHook([&](const TBindEvent& event) {
    // The flag lets the nested write run once, from inside OnStartBinding only.
    if (event.name != "OnStartBinding" || nested) return;
    nested = true;
    EXPECT_EQ(WriteTo(*created_.stream, "cd"), 2u);
  });
  EXPECT_EQ(WriteTo(*created_.stream, "ab"), 2u);
  callback_->SetHook(nullptr);
  // The nested "cd" goes out after "ab", each in its own notification, giving "abcd".
  EXPECT_EQ(callback_->Sequence(), Expected("OnResponse OnStartBinding OnDataAvailable OnDataAvailable"));
  EXPECT_EQ(callback_->Bytes(), "abcd");
}

TEST_P(ContentProviderTest, AWholeStreamIsHandedOverAsTheMediumOfOneNotification) {
  created_.provider->SetBindStatusCallback(callback_.Get());
  const auto content = CreateMemoryIStream();
  const std::string page = PatternBytes(70000, 5);
  WriteTo(*content, page);  // left at its end: handed over at position 0
  // The size argument, 70000, becomes the size of the single notification.
  EXPECT_EQ(created_.provider->DeliverStream(content.Get(), 70000), S_OK);
  created_.stream.Reset();
  EXPECT_EQ(callback_->Sequence(), Expected("OnResponse OnStartBinding OnDataAvailable OnStopBinding"));
  const auto events = callback_->Events();
  const TBindEvent& data = events[events.size() - 2];
  EXPECT_EQ(data.size, 70000u);
  EXPECT_EQ(data.flags, 5u);
  EXPECT_TRUE(data.exactFormat && data.exactMedium);
  EXPECT_EQ(data.bytes, page);
  // The callback gets the same stream object, not a copy.
  EXPECT_EQ(data.stream, content.Get());  // the content itself, not a copy
  EXPECT_EQ(events.back().result, S_OK);
}

TEST_P(ContentProviderTest, TheDownloadEndReleasesProviderAndCallback) {
  WriteTo(*created_.stream, "abc");
  created_.provider->SetBindStatusCallback(callback_.Get());
  // While the download is open, something besides the test holds the callback.
  EXPECT_GT(OtherReferences(callback_.Get()), 0u);
  created_.stream.Reset();
  // Releasing both the movie stream and the provider must drop every other reference to the
  // callback.
  created_.provider.Reset();
  EXPECT_EQ(OtherReferences(callback_.Get()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Callbacks, ContentProviderTest, ::testing::Bool(),
                         [](const auto& testParam) {
                           // These names become the suffixes of the parameterized test names.
                           return testParam.param ? "WithHttpNegotiate" : "WithoutHttpNegotiate";
                         });

// The header text carries the low 32 bits of the length as a signed number.
TEST_F(ContentTest, ResponseHeadersCarryTheLow32BitsOfTheLengthSigned) {
  // For 0xFFFFFFFF the low 32 bits read as signed give -1. 0x100000005 loses its high bit and
  // shows 5. 2147483647 is the largest value shown unchanged.
  const struct {
    ULONGLONG size;
    const wchar_t* headers;
  } cases[] = {
      {0, L"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n"},
      {2147483647, L"HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n"},
      {0xFFFFFFFFull, L"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n"},
      {0x100000005ull, L"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"},
  };
  for (const auto& c : cases) {
    auto created = CreateContentProvider();
    const auto callback = MakeCom<TRecordingCallback>();
    ULARGE_INTEGER size{};
    size.QuadPart = c.size;
    // Set before attachment, the size is offered in the OnResponse sent when the binding starts.
    created.provider->SetSize(size);  // before attachment: offered when started
    created.provider->SetBindStatusCallback(callback.Get());
    WriteTo(*created.stream, "x");
    ASSERT_EQ(callback->Sequence(), "OnResponse OnStartBinding OnDataAvailable");
    EXPECT_EQ(callback->Events()[0].headers, c.headers) << c.size;
  }
}

TEST_F(ContentTest, TheProviderAnswersOnlyItsOwnInterface) {
  const auto created = CreateContentProvider();
  // Only IContentProvider is answered. The provider is not reachable as a stream or as a bind
  // status callback, even though it has Write, SetSize and SetBindStatusCallback.
  EXPECT_TRUE(created.provider.As<IContentProvider>());
  EXPECT_FALSE(created.provider.As<IStream>());
  EXPECT_FALSE(created.provider.As<IBindStatusCallback>());
}

}  // namespace
}  // namespace leafmark::content::test
