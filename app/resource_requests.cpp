// The movie's requests answered from the book's archive. The requested text, in the system
// code page, is the entry name as it is; the only change ever tried is one leading "./".
#include <exception>
#include <utility>

#include "app/log4dp.h"
#include "app/resource_answers.h"
#include "app/ufrm_main.h"
#include "archive/entry_stream.h"
#include "win/system_text.h"

namespace leafmark {

namespace {

// Each handler's body runs inside this: a failure is logged, and nothing escapes towards
// content delivery or the runtime. A request the handler had said it answers stays answered:
// its download ends with the failure.
template <typename TBody>
void Guarded(const char* handler, const std::wstring& text, TBody body) noexcept {
  try {
    body();
  } catch (const std::exception& error) {
    TLog4DP::Log(std::string(handler) + " failed[" + win::WideToSystem(text) + "]: " + error.what());
  } catch (...) {
    TLog4DP::Log(std::string(handler) + " failed");
  }
}

}  // namespace

void TfrmMain::FlashPlayerControl1LoadExternalResourceEx(TFlashPlayerControl&, const std::wstring& url,
                                                         std::unique_ptr<TStream>& stream, bool& handled) {
  Guarded("To load url 333", url, [&] {
    TLog4DP::Log("To load url 333[" + win::WideToSystem(url) + "]");
    // A present entry is answered here, through the URL handler's own steps and lines: an
    // empty entry would leave that handler's stream empty, which its caller takes for
    // "absent", and the runtime would wait for a download that never ends.
    if (!stream) return;
    TFoundEntry found = OpenUrlEntry(win::WideToSystem(url));
    if (!found.Stream) return;
    AnswerByUrl(url, std::move(found), *stream, handled);
  });
}

void TfrmMain::FlashPlayerControl1LoadExternalResource(TFlashPlayerControl&, const std::wstring& url,
                                                       TStream& stream) {
  Guarded("To load url2", url, [&] {
    bool answered = false;
    AnswerByUrl(url, OpenUrlEntry(win::WideToSystem(url)), stream, answered);
  });
}

void TfrmMain::AnswerByUrl(const std::wstring& url, TFoundEntry found, TStream& stream, bool& answered) {
  const std::string name = win::WideToSystem(url);
  TLog4DP::Log("To load url2[" + name + "]");
  if (!found.Stream) return;
  TLog4DP::Log((found.Name == name ? "Got .. url2[" : "Got .. url2_2[") + found.Name + "]");
  // Answered from here on, also when the delivery fails: the download then ends with its
  // failure instead of being asked for again.
  answered = true;
  DeliverEntry(std::move(found.Stream), stream);
}

void TfrmMain::FlashPlayerControl1LoadExternalResourceAsync(TFlashPlayerControl&, const std::wstring& path,
                                                            std::unique_ptr<TStream>& stream) {
  Guarded("To load url 44", path, [&] {
    const std::string name = win::WideToSystem(path);
    TLog4DP::Log("To load url 44[" + name + "]");
    // A new stream for every request, found with one look-up: each open file reads from its
    // own, straight from the book, so a large entry costs no memory of its size. An empty
    // entry is an empty file, which still ends.
    std::unique_ptr<TStream> entry = OpenEntryStream(name);
    if (!entry) return;
    TLog4DP::Log("To load url 44_________[" + name + "]");
    stream = std::move(entry);
  });
}

void TfrmMain::ProvideContent(const std::wstring& url, std::unique_ptr<TStream>& stream, bool& handled) {
  Guarded("ContentProvider", url, [&] {
    const std::string name = win::WideToSystem(url);
    TLog4DP::Log("ContentProvider url[" + name + "]");
    // The stream stays in place, so content delivery releases it after this call and the
    // download ends, empty entry or not.
    if (!stream) return;
    std::unique_ptr<TStream> entry = OpenEntryStream(name);
    if (!entry) return;
    handled = true;
    DeliverEntry(std::move(entry), *stream);
  });
}

}  // namespace leafmark
