// The control's window procedure: what it filters before the runtime's window sees a message
// (context menu, accelerators), the default handler that forwards to the runtime, painting,
// mouse events and the framework's component messages.
#include <windowsx.h>
#include <olectl.h>

#include "flash_control/flash_player_control.h"
#include "flash_control/flash_site.h"

namespace leafmark {

namespace {

// The point coordinates a translated accelerator message carries.
constexpr LONG kAcceleratorPoint = 0x115DE1F1;

// Builds the shift state from the key flags that the mouse message carries. Alt is not among those
// flags, so it is read from the keyboard state when the message is handled (a negative GetKeyState
// means the key is down). Double is true only when the caller passes one of the three double-click
// messages.
ui::TShiftState MouseShiftState(WPARAM keys, bool doubleClick) {
  ui::TShiftState shift;
  shift.Shift = (keys & MK_SHIFT) != 0;
  shift.Ctrl = (keys & MK_CONTROL) != 0;
  shift.Alt = ::GetKeyState(VK_MENU) < 0;
  shift.Left = (keys & MK_LBUTTON) != 0;
  shift.Right = (keys & MK_RBUTTON) != 0;
  shift.Middle = (keys & MK_MBUTTON) != 0;
  shift.Double = doubleClick;
  return shift;
}

}  // namespace

// Runs in three stages. With a runtime, the filter may consume a message before anything else sees
// it. Next come the control's own handlers, and anything they leave goes to the base window
// procedure. Without a runtime the filter is skipped, so right-button releases and the menu key
// reach the ordinary handlers.
LRESULT TFlashPlayerControl::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (oleObject_ && FilterRuntimeMessage(message, wParam, lParam, result)) return result;
  if (HandleMessage(message, wParam, lParam, result)) return result;
  return TWinControl::WndProc(message, wParam, lParam);
}

// Returns true when the message is consumed and result is set; false lets it go on to
// HandleMessage. The ambient branches at the end notify the runtime but still return false, so
// HandleMessage also answers those messages.
bool TFlashPlayerControl::FilterRuntimeMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                               LRESULT& result) {
  // The menu key. With a PopupMenu it becomes a context-menu request whose point is (-1,-1):
  // 0xFFFFFFFF packs both halves as -1, and ContextMenuMessage maps that point to the client
  // origin. Without a menu and with StandartMenu false, the key is swallowed. With StandartMenu
  // true it falls through to the runtime.
  if (message == WM_KEYDOWN && wParam == VK_APPS) {
    if (PopupMenu) {
      result = Perform(WM_CONTEXTMENU, wParam, static_cast<LPARAM>(0xFFFFFFFF));
      return true;
    }
    if (!StandartMenu) return true;  // the runtime's own menu stays away
  }
  if (message == WM_RBUTTONUP) {
    // The runtime never sees the release: it would open its own menu.
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ClientToScreen(ExistingHandle(), &point);
    // WM_CONTEXTMENU carries screen coordinates. For example, client point (10,20) in a control
    // whose client origin is at screen (300,400) becomes (310,420). If there is no PopupMenu,
    // ContextMenuMessage passes the request on to the runtime.
    result = Perform(WM_CONTEXTMENU, wParam, MAKELPARAM(point.x, point.y));
    return true;
  }
  // Reflected key messages (kReflectionBase plus WM_KEYFIRST..kLastKeyMessage) are rebuilt as the
  // original key MSG and offered to the in-place active object first. S_OK means the object used
  // the key as an accelerator, so the message stops with result 1. Any other answer lets the
  // message go on to the default handler, which forwards it still reflected.
  if (message >= kReflectionBase + WM_KEYFIRST && message <= kReflectionBase + kLastKeyMessage &&
      inPlaceActiveObject_) {
    MSG key{};
    key.hwnd = ExistingHandle();
    key.message = message - kReflectionBase;
    key.wParam = wParam;
    key.lParam = lParam;
    key.time = static_cast<DWORD>(::GetMessageTime());
    key.pt = POINT{kAcceleratorPoint, kAcceleratorPoint};
    // The call goes through a local pointer so that OnInPlaceDeactivate, which nulls the member,
    // cannot take the object from under TranslateAccelerator.
    const com::TComPtr<IOleInPlaceActiveObject> object = inPlaceActiveObject_;
    if (object->TranslateAccelerator(&key) == S_OK) {
      result = 1;
      return true;
    }
  }
  // The forecolor ambient is read from the ambient font's Color, so a font change reports both
  // properties. oleControl_ is checked again because the first notification is a call out to the
  // runtime.
  if (message == kParentFontChangedMessage && ParentFont && oleControl_) {
    oleControl_->OnAmbientPropertyChange(DISPID_AMBIENT_FONT);
    if (oleControl_) oleControl_->OnAmbientPropertyChange(DISPID_AMBIENT_FORECOLOR);
  } else if (message == kParentColorChangedMessage && ParentColor && oleControl_) {
    oleControl_->OnAmbientPropertyChange(DISPID_AMBIENT_BACKCOLOR);
  }
  return false;
}

// Returns true when it answered the message itself; false leaves the message to the base window
// procedure.
bool TFlashPlayerControl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    // Erasing always goes to DefaultHandler. That handler gives the message to the runtime window
    // when one is attached, and to the base class otherwise.
    case WM_ERASEBKGND:
      result = DefaultHandler(message, wParam, lParam);
      return true;
    case WM_PAINT:
      // Without a runtime, the control fills itself with the system window colour.
      result = oleObject_ ? DefaultHandler(message, wParam, lParam) : PaintMessage(wParam);
      return true;
    case WM_QUERYNEWPALETTE:
      // The runtime's answer is reduced to TRUE or FALSE. Without an attached runtime window, the
      // base procedure handles the message.
      if (oleObject_ && ExistingHandle() && runtimeWndProc_) {
        result = CallRuntimeWndProc(WM_QUERYNEWPALETTE, 0, 0) != 0 ? TRUE : FALSE;
        return true;
      }
      return false;
    case WM_CONTEXTMENU:
      result = ContextMenuMessage(wParam, lParam);
      return true;
    case kDialogKeyMessage:
      result = DialogKeyMessage(wParam, lParam);
      return true;
    // These messages reached the runtime in FilterRuntimeMessage. Here they only get a 0 answer
    // and never reach the base procedure.
    case kParentFontChangedMessage:
    case kParentColorChangedMessage:
      result = 0;
      return true;
    case kUIActivateMessage:
      if (oleObject_) {
        ui::TForm* form = ParentForm();
        // Activates only when the form does not already name this control as its UI-active OLE
        // control, so repeated requests do not resend the verb. With no form, it always activates.
        if (!form || form->ActiveOleControl() != this) InPlaceActivate(OLEIVERB_UIACTIVATE);
      }
      result = 0;
      return true;
    case kUIDeactivateMessage:
      if (oleObject_) UIDeactivateMessage();
      result = 0;
      return true;
    case kDocWindowActivateMessage:
      // Only MDI child forms pass document-window activation on; the framework has none.
      result = 0;
      return true;
    default:
      break;
  }
  // This range covers mouse moves and the left, right and middle button messages. Wheel and
  // extra-button messages lie above WM_MBUTTONDBLCLK and go to the base procedure.
  if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) {
    result = MouseMessage(message, wParam, lParam);
    return true;
  }
  return false;
}

// Forwards to the runtime window's saved procedure only while all three of these exist: a runtime
// object, a window handle and a saved procedure. Otherwise the base default runs. An exception
// during forwarding ends with a result of 0.
LRESULT TFlashPlayerControl::DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!oleObject_ || !ExistingHandle() || !runtimeWndProc_) {
    return TWinControl::DefaultHandler(message, wParam, lParam);
  }
  try {
    if (message == WM_SIZE) {
      // The runtime learns its new rectangle through the activation verb, never WM_SIZE.
      InPlaceActivate(OLEIVERB_INPLACEACTIVATE);
      return 0;
    }
    // Moves reflected messages from the framework's reflection range into the OLE reflection range
    // the runtime answers, keeping the original message's offset. For example, kReflectionBase +
    // WM_COMMAND becomes kOleReflectionBase + WM_COMMAND.
    if (message >= kReflectionBase && message <= kReflectionLast) {
      message -= kReflectionBase - kOleReflectionBase;
    }
    return CallRuntimeWndProc(message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

// A WM_PAINT whose wParam carries a device context paints straight into that DC without
// BeginPaint. A plain WM_PAINT is validated through BeginPaint and EndPaint. In both cases the
// whole client rectangle is filled, not only the invalid region.
LRESULT TFlashPlayerControl::PaintMessage(WPARAM wParam) {
  const HWND window = ExistingHandle();
  RECT client{};
  ::GetClientRect(window, &client);
  if (const auto dc = reinterpret_cast<HDC>(wParam)) {
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
    return 0;
  }
  PAINTSTRUCT paint{};
  if (const HDC dc = ::BeginPaint(window, &paint)) {
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
    ::EndPaint(window, &paint);
  }
  return 0;
}

LRESULT TFlashPlayerControl::ContextMenuMessage(WPARAM wParam, LPARAM lParam) {
  // Without a PopupMenu the request is passed to the runtime, which may show its own menu.
  if (!PopupMenu) return DefaultHandler(WM_CONTEXTMENU, wParam, lParam);
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (point.x == -1 && point.y == -1) {
    // A keyboard request: the menu opens at the control's client origin.
    point = POINT{0, 0};
    ::ClientToScreen(ExistingHandle(), &point);
  }
  ShowPopupMenu(point);
  return 0;
}

// TPM_RIGHTBUTTON lets either mouse button pick an item. Without TPM_RETURNCMD, the chosen command
// arrives as WM_COMMAND at the control's window.
void TFlashPlayerControl::ShowPopupMenu(POINT screen) {
  ::TrackPopupMenuEx(PopupMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, ExistingHandle(),
                     nullptr);
}

// Returns 1 when the key is one of the runtime's mnemonics. It reads the runtime's accelerator
// table through GetControlInfo, tests the key as a WM_KEYDOWN against that table and hands a match
// to OnMnemonic. This happens only for a tab stop that is enabled and visible. A 0 result means
// the key was not handled.
LRESULT TFlashPlayerControl::DialogKeyMessage(WPARAM wParam, LPARAM lParam) {
  if (!oleObject_) return 0;  // dropped: neither handled nor passed on
  const HWND window = ExistingHandle();
  if (TabStop && window && ::IsWindowEnabled(window) && ::IsWindowVisible(window) && oleControl_) {
    CONTROLINFO info{};
    info.cb = sizeof info;
    const com::TComPtr<IOleControl> control = oleControl_;
    if (control->GetControlInfo(&info) == S_OK && info.cAccel > 0 && info.hAccel) {
      MSG key{};
      key.hwnd = window;
      key.message = WM_KEYDOWN;
      key.wParam = wParam;
      key.lParam = lParam;
      if (::IsAccelerator(info.hAccel, info.cAccel, &key, nullptr)) {
        control->OnMnemonic(&key);
        return 1;
      }
    }
  }
  return 0;
}

// Does nothing when the form names another control as its UI-active OLE control. With no form, it
// goes ahead.
void TFlashPlayerControl::UIDeactivateMessage() {
  ui::TForm* form = ParentForm();
  if (form && form->ActiveOleControl() != this) return;
  if (const com::TComPtr<IOleInPlaceObject> object = inPlaceObject_) object->UIDeactivate();
  // The form's focused control, not the system's focus: the form tells its UI-active control
  // to give way before it names the control the focus went to, and a runtime that does not
  // call OnUIDeactivate back would otherwise stay the form's ActiveOleControl.
  if (site_ && form && form->ActiveControl() == this) site_->OnUIDeactivate(FALSE);
}

void TFlashPlayerControl::SendCancelMode() {
  // The control that has the focus gives up any mode it is in (a capture, a drag).
  const HWND focus = ::GetFocus();
  const HWND window = ExistingHandle();
  // A null focus, or focus on this control itself, needs no cancel. Only windows inside the
  // control's own form are told.
  if (!focus || focus == window) return;
  ui::TForm* form = ParentForm();
  if (form && form->HandleAllocated() && ::IsChild(form->Handle(), focus)) {
    ::SendMessageW(focus, WM_CANCELMODE, 0, 0);
  }
}

// In general the runtime gets the message first through DefaultHandler, then the control raises
// its events. Middle-button down is the exception: there the event comes first. Right-button down
// reaches the runtime only with StandartMenu. With a runtime, FilterRuntimeMessage consumes
// WM_RBUTTONUP, so the right-up case here runs only without one.
LRESULT TFlashPlayerControl::MouseMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const int x = GET_X_LPARAM(lParam);
  const int y = GET_Y_LPARAM(lParam);
  const bool doubleClick = message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK ||
                           message == WM_MBUTTONDBLCLK;
  const ui::TShiftState shift = MouseShiftState(wParam, doubleClick);
  const auto down = [&](TMouseButton button) {
    if (OnMouseDown) OnMouseDown(*this, button, shift, x, y);
  };
  const auto up = [&](TMouseButton button) {
    if (OnMouseUp) OnMouseUp(*this, button, shift, x, y);
  };
  LRESULT result = 0;
  switch (message) {
    case WM_LBUTTONDOWN:
      SendCancelMode();
      result = DefaultHandler(message, wParam, lParam);
      down(TMouseButton::Left);
      break;
    case WM_LBUTTONDBLCLK:
      SendCancelMode();
      result = DefaultHandler(message, wParam, lParam);
      // Capturing after a double click makes the matching left release come back to this control
      // even when it happens outside.
      if (ExistingHandle()) ::SetCapture(ExistingHandle());
      if (OnDblClick) OnDblClick(*this);
      down(TMouseButton::Left);
      break;
    case WM_LBUTTONUP: {
      result = DefaultHandler(message, wParam, lParam);
      // Releases the capture only if this control holds it, so a capture taken by another window
      // is left alone.
      if (ExistingHandle() && ::GetCapture() == ExistingHandle()) ::ReleaseCapture();
      const RECT client = ClientRect();
      const POINT point{x, y};
      // OnClick requires the release to be inside the client area. For example, with a 100x50
      // client, a release at (120,10) raises only OnMouseUp.
      if (::PtInRect(&client, point) && OnClick) OnClick(*this);
      up(TMouseButton::Left);
      break;
    }
    case WM_RBUTTONDOWN:
      if (StandartMenu) result = DefaultHandler(message, wParam, lParam);
      down(TMouseButton::Right);
      break;
    case WM_RBUTTONDBLCLK:
      result = DefaultHandler(message, wParam, lParam);
      down(TMouseButton::Right);
      break;
    case WM_RBUTTONUP:
      result = DefaultHandler(message, wParam, lParam);
      up(TMouseButton::Right);
      break;
    case WM_MBUTTONDOWN:
      down(TMouseButton::Middle);
      result = DefaultHandler(message, wParam, lParam);
      break;
    case WM_MBUTTONDBLCLK:
      result = DefaultHandler(message, wParam, lParam);
      down(TMouseButton::Middle);
      break;
    case WM_MBUTTONUP:
      result = DefaultHandler(message, wParam, lParam);
      up(TMouseButton::Middle);
      break;
    case WM_MOUSEMOVE:
      result = DefaultHandler(message, wParam, lParam);
      if (OnMouseMove) OnMouseMove(*this, shift, x, y);
      break;
    default:
      result = DefaultHandler(message, wParam, lParam);
      break;
  }
  return result;
}

}  // namespace leafmark
