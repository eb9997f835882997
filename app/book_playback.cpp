// The main window and the book: the control that plays "book.swf" (or the message saying why
// the book cannot play), the movie's commands and the keys passed on to it.
#include <exception>

#include "app/book_message.h"
#include "app/book_runtime.h"
#include "app/log4dp.h"
#include "app/ufrm_main.h"
#include "archive/book_catalog.h"
#include "archive/entry_lookup.h"
#include "archive/extent_layout.h"
#include "content/content_manager.h"
#include "runtime_loader/code_providers.h"

namespace leafmark {

namespace {

// The digest check's message when the book's content does not match its digest; empty for a
// book that passes it (or has none), and for a file that holds no book at all.
std::string BookDamage() {
  try {
    OpenValidatedBook("");
  } catch (const EExtentError& error) {
    if (std::string(error.what()) == kContentInvalidMessage) return error.what();
  } catch (...) {
  }
  return {};
}

// Why the program's file yields no entries when the archive itself is the cause: " (reason)".
std::string ArchiveProblem() {
  try {
    if (!OpenValidatedBook("")) return " (the program's own file cannot be opened)";
  } catch (const std::exception& error) {
    return std::string(" (") + error.what() + ")";
  }
  return {};
}

// Every Flash movie begins with "FWS" (plain), "CWS" (zlib) or "ZWS" (LZMA); no runtime plays
// anything else.
bool BeginsAsFlashMovie(const TMemoryStream& movie) {
  if (movie.Bytes().size() < 3) return false;
  const std::string signature(reinterpret_cast<const char*>(movie.Memory()), 3);
  return signature == "FWS" || signature == "CWS" || signature == "ZWS";
}

// Why no runtime object came: the current provider's reason (the registered runtime's, or the
// book's runtime's, logged before this), or the runtime's refusal to make its object.
std::string RuntimeProblem() {
  const TFlashOCXCodeProviderBasedOnStream* provider = FlashOCXCodeProvider();
  if (provider == nullptr) return "there is no code provider";
  if (!provider->HasRuntime()) {
    return provider->LoadFailure().empty() ? std::string("none is loaded") : provider->LoadFailure();
  }
  return "the runtime did not create its Flash object";
}

}  // namespace

TfrmMain::~TfrmMain() {
  // The callback names this form; requests that come after it is gone find none.
  if (content::TContentManager* manager = content::FindContentManager()) {
    manager->SetContentProviderCallback(nullptr);
  }
}

void TfrmMain::OpenBook() {
  std::unique_ptr<TMemoryStream> movie = ReadEntryToMemory("book.swf");

  flashPlayerControl1_ = std::make_unique<TFlashPlayerControl>();
  TFlashPlayerControl& control = *flashPlayerControl1_;
  control.OnFSCommand = [this](TFlashPlayerControl& sender, const std::wstring& command,
                               const std::wstring& args) {
    FlashPlayerControl1FSCommand(sender, command, args);
  };
  control.OnLoadExternalResource = [this](TFlashPlayerControl& sender, const std::wstring& url,
                                          TStream& stream) {
    FlashPlayerControl1LoadExternalResource(sender, url, stream);
  };
  control.OnLoadExternalResourceEx = [this](TFlashPlayerControl& sender, const std::wstring& url,
                                            std::unique_ptr<TStream>& stream, bool& handled) {
    FlashPlayerControl1LoadExternalResourceEx(sender, url, stream, handled);
  };
  control.OnLoadExternalResourceAsync = [this](TFlashPlayerControl& sender, const std::wstring& path,
                                               std::unique_ptr<TStream>& stream) {
    FlashPlayerControl1LoadExternalResourceAsync(sender, path, stream);
  };
  control.SetParent(this);
  control.SetAlign(ui::TAlign::Client);
  // Without content delivery (a form made inside a test program) there is nothing to serve.
  if (content::TContentManager* manager = content::FindContentManager()) {
    manager->SetContentProviderCallback(
        [this](const std::wstring& url, std::unique_ptr<TStream>& stream, bool& handled) {
          ProvideContent(url, stream, handled);
        });
  }

  // A book that cannot play still opens its window, which says why in a few plain words;
  // the log says it in full.
  if (!BookRuntimeFailure().empty()) TLog4DP::Log(BookRuntimeFailure());
  if (const std::string damage = BookDamage(); !damage.empty()) {
    ShowBookProblem("The book is damaged: its content does not match its digest (" + damage + ")",
                    kDamagedBookMessage);
    return;
  }
  if (!movie) {
    ShowBookProblem("book.swf is not in the book (or cannot be read): there is no movie to play" + ArchiveProblem(),
                    kNoMovieMessage);
    return;
  }
  if (movie->Size() == 0) {
    ShowBookProblem("book.swf in the book is empty: there is no movie to play", kNoMovieMessage);
    return;
  }
  if (!BeginsAsFlashMovie(*movie)) {
    ShowBookProblem("book.swf in the book is not a Flash movie (it begins neither with FWS, CWS nor ZWS)",
                    kNoMovieMessage);
    return;
  }
  if (!control.HasRuntime()) {
    ShowBookProblem("No Flash runtime can play the book: " + RuntimeProblem(), kNoRuntimeMessage);
    return;
  }
  try {
    control.PutMovieFromStream(*movie);
  } catch (const std::exception& error) {
    ShowBookProblem(std::string("book.swf cannot be played: ") + error.what(), kNoMovieMessage);
  }
}

void TfrmMain::ShowBookProblem(const std::string& reason, const wchar_t* message) {
  TLog4DP::Log(reason);
  if (flashPlayerControl1_) flashPlayerControl1_->SetVisible(false);
  bookMessage_ = std::make_unique<TBookMessage>(message);
  bookMessage_->SetParent(this);
  bookMessage_->SetAlign(ui::TAlign::Client);
}

void TfrmMain::FlashPlayerControl1FSCommand(TFlashPlayerControl&, const std::wstring& command,
                                            const std::wstring& args) {
  if (command != L"fullscreen") return;
  if (args == L"true") {
    EnterFullScreen();
  } else if (args == L"false") {
    LeaveFullScreen();
  }
}

void TfrmMain::ForwardKey(UINT message, std::uint16_t key) {
  if (!flashPlayerControl1_) return;
  ::SendMessageW(flashPlayerControl1_->Handle(), message, key, 0);
}

}  // namespace leafmark
