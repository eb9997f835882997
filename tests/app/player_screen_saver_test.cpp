// Screen-saver mode: input ends the program, small mouse jitter does not, a preview
// argument ends it at once.
#include <gtest/gtest.h>

#include "tests/app/player_process.h"

namespace leafmark::test {
namespace {

// Fixture for the screen-saver tests: pins the cursor before each player starts and names a log
// file in a fresh temporary directory.
class PlayerScreenSaver : public ::testing::Test {
 protected:
  void SetUp() override {
    // The player compares mouse messages with the cursor position at its start.
    ASSERT_TRUE(::SetCursorPos(200, 150));
    // The position is read back rather than assumed, since the system may clamp it to the screen;
    // At measures its offsets from this value.
    ASSERT_TRUE(::GetCursorPos(&start));
  }

  // Every player here logs to log, since Settle and LogContains read that file; arguments is taken
  // by value so the two switches can be appended.
  TPlayer Start(const std::string& mode, std::vector<std::string> arguments) {
    arguments.push_back("-D");
    arguments.push_back("-F" + log);
    return TPlayer(WriteBook(dir, {{"ExeConfig.xml", ExeConfigXml("Saver", mode, "600", "450")}}), arguments,
                   dir.Path());
  }

  // MAKELPARAM keeps only the low 16 bits of each coordinate.
  LPARAM At(int dx, int dy) const { return MAKELPARAM(start.x + dx, start.y + dy); }

  TTempDir dir;
  // Initialized from dir, which is declared first and is therefore built first.
  std::string log = dir.File("log.txt");
  POINT start{};
};

struct TInputCase {
  const char* Name;
  UINT Message;
  WPARAM WParam;
  int Dx;  // mouse position relative to the start position
  int Dy;
  bool Closes;
};

void PrintTo(const TInputCase& c, std::ostream* out) { *out << c.Name; }

class PlayerScreenSaverInput : public PlayerScreenSaver, public ::testing::WithParamInterface<TInputCase> {};

// For input that must not close, Settle proves the message was handled before Running is checked;
// without it the test could pass only because the player had not reached the message yet.
TEST_P(PlayerScreenSaverInput, ClosesOnInputOnly) {
  const TInputCase& c = GetParam();
  TPlayer player = Start("4", {"/s"});
  ASSERT_TRUE(player.WaitForWindow());
  player.Post(c.Message, c.WParam, At(c.Dx, c.Dy));
  if (c.Closes) {
    DWORD exitCode = 1;
    ASSERT_TRUE(player.WaitForExit(kPatience, exitCode));
    EXPECT_EQ(exitCode, 0u);
  } else {
    EXPECT_TRUE(player.Settle(log));
    EXPECT_TRUE(player.Running());
  }
}

// The mouse cases put the threshold between 5 and 6 pixels on an axis: 6 on one axis closes, 5 on
// both axes does not, in either direction.
INSTANTIATE_TEST_SUITE_P(
    Messages, PlayerScreenSaverInput,
    ::testing::Values(TInputCase{"key_down", WM_KEYDOWN, VK_SPACE, 0, 0, true},
                      TInputCase{"left_button_down", WM_LBUTTONDOWN, MK_LBUTTON, 0, 0, true},
                      TInputCase{"left_double_click", WM_LBUTTONDBLCLK, MK_LBUTTON, 0, 0, true},
                      TInputCase{"right_button_down", WM_RBUTTONDOWN, MK_RBUTTON, 0, 0, true},
                      TInputCase{"mouse_wheel", WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0, 0, true},
                      TInputCase{"mouse_move_6_right", WM_MOUSEMOVE, 0, 6, 0, true},
                      TInputCase{"mouse_move_6_up", WM_MOUSEMOVE, 0, 0, -6, true},
                      TInputCase{"mouse_move_6_left_and_down", WM_MOUSEMOVE, 0, -6, 6, true},
                      TInputCase{"mouse_move_5_on_both_axes", WM_MOUSEMOVE, 0, 5, 5, false},
                      TInputCase{"mouse_move_5_back_on_both_axes", WM_MOUSEMOVE, 0, -5, -5, false},
                      TInputCase{"mouse_move_in_place", WM_MOUSEMOVE, 0, 0, 0, false},
                      TInputCase{"key_up", WM_KEYUP, VK_SPACE, 0, 0, false},
                      TInputCase{"middle_button_down", WM_MBUTTONDOWN, MK_MBUTTON, 0, 0, false},
                      TInputCase{"right_button_up", WM_RBUTTONUP, 0, 0, 0, false}),
    [](const ::testing::TestParamInfo<TInputCase>& param) { return std::string(param.param.Name); });

// The closing key is also handled by the window's own key code before the exit, which logs it; 32
// is VK_SPACE.
TEST_F(PlayerScreenSaver, ClosingKeyStillReachesTheWindow) {
  TPlayer player = Start("4", {"/s"});
  ASSERT_TRUE(player.WaitForWindow());
  player.Post(WM_KEYDOWN, VK_SPACE, 0);
  DWORD exitCode = 1;
  ASSERT_TRUE(player.WaitForExit(kPatience, exitCode));
  EXPECT_TRUE(LogContains(log, "FormKeyDown[32]"));
}

// Mode 3 is full screen without screen-saver behaviour; Settle returns true only if the player
// still runs after the click, the large move and the key.
TEST_F(PlayerScreenSaver, InputDoesNotCloseOutsideScreenSaverMode) {
  TPlayer player = Start("3", {});
  ASSERT_TRUE(player.WaitForWindow());
  player.Post(WM_LBUTTONDOWN, MK_LBUTTON, At(0, 0));
  player.Post(WM_MOUSEMOVE, 0, At(300, 300));
  player.Post(WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_TRUE(player.Settle(log));
}

class PlayerScreenSaverPreview : public PlayerScreenSaver, public ::testing::WithParamInterface<std::string> {};

// No WaitForWindow here: the process is expected to end by itself with exit code 0 once the
// preview switch and 1234 are given.
TEST_P(PlayerScreenSaverPreview, EndsRightAfterStartUp) {
  TPlayer player = Start("4", {GetParam(), "1234"});
  DWORD exitCode = 1;
  ASSERT_TRUE(player.WaitForExit(kPatience, exitCode));
  EXPECT_EQ(exitCode, 0u);
  EXPECT_TRUE(LogContains(log, "Loading book.swf..."));  // start-up completed first
}

// Variants with a slash, a dash or no sign, in either case, with blanks before or after; the name
// generator spells each character out, so "-P " becomes arg_dash_P_blank.
INSTANTIATE_TEST_SUITE_P(Arguments, PlayerScreenSaverPreview, ::testing::Values("/p", "-P ", "p", "/P", " -p"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = "arg";
                           for (char c : param.param) name += c == '/' ? "_slash" : c == '-' ? "_dash" : c == ' ' ? "_blank" : std::string("_") + c;
                           return name;
                         });

}  // namespace
}  // namespace leafmark::test
