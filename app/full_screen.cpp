// Full screen: the caption and frame go, the window is maximized and covers the primary screen;
// back from it, the framed window returns where it was, within its monitor's work area.
#include <windows.h>

#include "app/ufrm_main.h"
#include "app/window_fit.h"

namespace leafmark {

// Saves the framed window's bounds and state for LeaveFullScreen to restore. The early return
// keeps a second call from overwriting them with full-screen values.
void TfrmMain::EnterFullScreen() {
  if (fullScreen_) return;
  savedWidth_ = Width();
  savedHeight_ = Height();
  savedLeft_ = Left();
  savedTop_ = Top();
  savedWindowState_ = WindowState();
  if (WindowState() == ui::TWindowState::Maximized) SetWindowState(ui::TWindowState::Normal);
  fullScreen_ = true;

  SetStyle(Style() & ~static_cast<LONG_PTR>(WS_CAPTION));
  SetStyle(WS_MAXIMIZEBOX);
  SetBorderWidth(0);
  // Maximized, then sized to the primary screen's pixel size at its origin; a 1920 by 1080 primary
  // screen gives bounds 0, 0, 1920, 1080.
  SetWindowState(ui::TWindowState::Maximized);
  SetWidth(::GetSystemMetrics(SM_CXSCREEN));
  SetHeight(::GetSystemMetrics(SM_CYSCREEN));
  SetLeft(0);
  SetTop(0);
}

void TfrmMain::LeaveFullScreen() {
  if (!fullScreen_) return;
  // Cleared before anything else, so that KeepWithinWorkArea at the end gets past its fullScreen_
  // check.
  fullScreen_ = false;
  SetWindowState(ui::TWindowState::Normal);
  SetStyle(WS_OVERLAPPEDWINDOW);
  SetWindowState(ui::TWindowState::Maximized);
  SetWidth(savedWidth_);
  SetHeight(savedHeight_);
  SetLeft(savedLeft_);
  SetTop(savedTop_);
  // The saved state comes after the saved bounds, so a window that was maximized ends maximized,
  // and KeepWithinWorkArea then leaves it alone.
  SetWindowState(savedWindowState_);
  KeepWithinWorkArea();
}

void TfrmMain::KeepWithinWorkArea() {
  if (fullScreen_ || WindowState() != ui::TWindowState::Normal) return;
  const TWindowBounds bounds{Left(), Top(), Width(), Height()};
  const RECT rect{bounds.Left, bounds.Top, bounds.Left + bounds.Width, bounds.Top + bounds.Height};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // The nearest monitor is used even for a window that lies on none; if its information cannot be
  // read, nothing moves.
  if (!::GetMonitorInfoW(::MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& work = monitor.rcWork;
  const TWindowBounds fitted = FitIntoWorkArea(bounds, {work.left, work.top, work.right, work.bottom});
  // Bounds are set only when fitting changed them, so a window already inside keeps its exact
  // place.
  if (fitted != bounds) SetBounds(fitted.Left, fitted.Top, fitted.Width, fitted.Height);
}

}  // namespace leafmark
