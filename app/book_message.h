// TBookMessage: a short plain message filling the main window where the book cannot play.
#pragma once

#include <windows.h>

#include <string>

#include "ui/win_control.h"

namespace leafmark {

class TBookMessage final : public ui::TWinControl {
 public:
  explicit TBookMessage(std::wstring text) : text_(std::move(text)) {}

  const std::wstring& Text() const { return text_; }

 protected:
  // The text is also the window's text, so that anything that reads windows (a screen
  // reader, a test) can read it.
  void CreateParams(ui::TCreateParams& params) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint();

  std::wstring text_;
};

// The texts a reader sees.
inline constexpr wchar_t kNoRuntimeMessage[] =
    L"This book needs the Flash Player ActiveX runtime, and none could be started on this computer.\r\n\r\n"
    L"The book's publisher can include the runtime in the book, so that it plays without one installed.";
inline constexpr wchar_t kNoMovieMessage[] =
    L"This book cannot be played: its main movie (book.swf) is missing, empty or not playable.\r\n\r\n"
    L"Please ask the book's publisher for a new copy.";
inline constexpr wchar_t kDamagedBookMessage[] =
    L"This copy of the book is damaged: its content is not what was published.\r\n\r\n"
    L"Please get a new copy of the book from its publisher.";

}  // namespace leafmark
