// A window that does not lie within its monitor's work area moves into it, and shrinks only
// along a side that cannot fit.
#include <gtest/gtest.h>

#include <climits>

#include "app/window_fit.h"

namespace leafmark {
namespace {

struct TFitCase {
  const char* Name;
  TWindowBounds Bounds;
  TWorkArea Work;
  TWindowBounds Expected;
};

void PrintTo(const TFitCase& c, std::ostream* out) { *out << c.Name; }

class WindowFit : public ::testing::TestWithParam<TFitCase> {};

TEST_P(WindowFit, LiesWithinTheWorkArea) {
  const TFitCase& c = GetParam();
  const TWindowBounds fitted = FitIntoWorkArea(c.Bounds, c.Work);
  EXPECT_EQ(fitted.Left, c.Expected.Left);
  EXPECT_EQ(fitted.Top, c.Expected.Top);
  EXPECT_EQ(fitted.Width, c.Expected.Width);
  EXPECT_EQ(fitted.Height, c.Expected.Height);
}

// A 1366x768 laptop with a 40-pixel taskbar at the bottom: work area 1366x728.
constexpr TWorkArea kLaptop{0, 0, 1366, 728};
constexpr TWorkArea kFullHd{0, 0, 1920, 1040};
// A second monitor left of the primary one, its taskbar on top.
constexpr TWorkArea kLeftMonitor{-1280, 30, 0, 1024};

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowFit,
    ::testing::Values(
        TFitCase{"designed_window_that_fits_stays_exactly", {399, 262, 1020, 575}, kFullHd, {399, 262, 1020, 575}},
        TFitCase{"touching_every_edge_stays", {0, 0, 1366, 728}, kLaptop, {0, 0, 1366, 728}},
        TFitCase{"book_window_below_the_bottom_moves_up", {399, 262, 800, 600}, kLaptop, {399, 128, 800, 600}},
        TFitCase{"designed_window_beyond_the_right_and_bottom_moves_left_and_up", {399, 262, 1020, 575}, kLaptop,
                 {346, 153, 1020, 575}},
        TFitCase{"taller_than_the_work_area_shrinks_only_in_height", {399, 262, 800, 900}, kLaptop, {399, 0, 800, 728}},
        TFitCase{"larger_than_the_work_area_shrinks_to_it", {399, 262, 1600, 1000}, kLaptop, {0, 0, 1366, 728}},
        TFitCase{"left_of_and_above_the_work_area_moves_right_and_down", {-50, -20, 640, 480}, kLaptop, {0, 0, 640, 480}},
        TFitCase{"on_a_monitor_left_of_the_primary_fits_there", {-1000, 0, 800, 600}, kLeftMonitor,
                 {-1000, 30, 800, 600}},
        TFitCase{"a_huge_size_from_the_settings_cannot_overflow", {399, 262, INT_MAX, INT_MAX}, kLaptop,
                 {0, 0, 1366, 728}},
        TFitCase{"an_empty_work_area_changes_nothing", {399, 262, 800, 600}, TWorkArea{0, 0, 0, 0},
                 {399, 262, 800, 600}}),
    [](const ::testing::TestParamInfo<TFitCase>& param) { return std::string(param.param.Name); });

}  // namespace
}  // namespace leafmark
