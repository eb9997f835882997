#include "app/book_message.h"

namespace leafmark {

void TBookMessage::CreateParams(ui::TCreateParams& params) {
  ui::TWinControl::CreateParams(params);
  params.ClassName = L"TBookMessage";
  params.Caption = text_;
}

LRESULT TBookMessage::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SIZE:
      // The text is centred and wrapped to the width: all of it moves with a new size.
      ::InvalidateRect(ExistingHandle(), nullptr, TRUE);
      return ui::TWinControl::WndProc(message, wParam, lParam);
    default:
      return ui::TWinControl::WndProc(message, wParam, lParam);
  }
}

// Centred in the client area, wrapped at words, with a margin.
void TBookMessage::Paint() {
  const HWND window = ExistingHandle();
  PAINTSTRUCT paint{};
  const HDC dc = ::BeginPaint(window, &paint);
  if (dc == nullptr) return;
  RECT client{};
  ::GetClientRect(window, &client);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));

  constexpr int kMargin = 24;
  RECT area = client;
  ::InflateRect(&area, -kMargin, -kMargin);
  const HGDIOBJ previousFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  constexpr UINT kFormat = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
  RECT measured = area;
  ::DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &measured, kFormat | DT_CALCRECT);
  const int height = measured.bottom - measured.top;
  if (height < area.bottom - area.top) area.top += (area.bottom - area.top - height) / 2;
  ::DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &area, kFormat);
  ::SelectObject(dc, previousFont);
  ::EndPaint(window, &paint);
}

}  // namespace leafmark
