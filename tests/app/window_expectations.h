// What a framed window, a maximized one and a full-screen one look like from outside.
#pragma once

#include <windows.h>

#include "tests/app/player_process.h"

namespace leafmark::test {

// Wine's null display is one 1024x768 monitor whose work area is all of it. The designed
// window (399, 262, 1020, 575) would reach beyond its right and bottom edges, so it opens
// moved within it; a window that fits there keeps the designed position (399, 262).
inline const RECT kDesignedBounds = Bounds(4, 193, 1020, 575);

// Framed (caption, sizing border, system menu), neither maximized nor minimized, at bounds.
void ExpectWindowed(const TWindowFacts& facts, const RECT& bounds);
// Framed and maximized.
void ExpectMaximized(const TWindowFacts& facts);
// No caption or frame, maximized, covering the primary screen.
void ExpectFullScreen(const TWindowFacts& facts);

}  // namespace leafmark::test
