#include "app/window_fit.h"

#include <algorithm>

namespace leafmark {

namespace {

// One axis: the start and length that lie within [low, high), moved as little as they must.
// In 64 bits: the settings file may give any 32-bit size.
void FitAxis(int& start, int& length, int low, int high) {
  const long long fittedLength = std::min<long long>(length, static_cast<long long>(high) - low);
  const long long fittedStart = std::clamp<long long>(start, low, high - fittedLength);
  length = static_cast<int>(fittedLength);
  start = static_cast<int>(fittedStart);
}

}  // namespace

TWindowBounds FitIntoWorkArea(const TWindowBounds& bounds, const TWorkArea& work) {
  if (work.Right <= work.Left || work.Bottom <= work.Top) return bounds;  // no usable work area
  TWindowBounds fitted = bounds;
  FitAxis(fitted.Left, fitted.Width, work.Left, work.Right);
  FitAxis(fitted.Top, fitted.Height, work.Top, work.Bottom);
  return fitted;
}

}  // namespace leafmark
