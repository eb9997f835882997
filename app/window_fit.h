// Where a window goes so that all of it can be seen: inside the work area of its monitor.
#pragma once

namespace leafmark {

// Left, top, width, height.
struct TWindowBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TWindowBounds&) const = default;
};

// Left, top, right, bottom (exclusive), as the system gives a work area.
struct TWorkArea {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// bounds unchanged when they lie within the work area. Otherwise the window moves, as little
// as it must, to lie within it; it shrinks only along a side longer than the work area's.
TWindowBounds FitIntoWorkArea(const TWindowBounds& bounds, const TWorkArea& work);

}  // namespace leafmark
