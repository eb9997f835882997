// The player's window as its book's settings ask for it, seen from outside the process.
#include <gtest/gtest.h>

#include <optional>

#include "tests/app/player_process.h"
#include "tests/app/window_expectations.h"

namespace leafmark::test {
namespace {

// Which state a case checks: the bounds the form was designed with, a size at the fixed position,
// a size at a given position, maximized, or full screen.
enum class TExpected { Designed, Sized, Moved, Maximized, FullScreen };

struct TModeCase {
  const char* Name;
  std::optional<std::string> Settings;  // "ExeConfig.xml"; none: not in the book
  std::vector<std::string> Arguments;
  TExpected Expected;
  // Expected window title, compared exactly with the title the player shows.
  std::wstring Caption;
  int Width = 0;  // for Sized and Moved
  int Height = 0;
  // 399, 262 is where a sized window stays when it fits on the screen; Moved cases give their own
  // left and top.
  int Left = 399;  // for Moved
  int Top = 262;
};

void PrintTo(const TModeCase& c, std::ostream* out) { *out << c.Name; }

class PlayerWindowModes : public ::testing::TestWithParam<TModeCase> {};

// The movie is only the three bytes FWS, and ExeConfig.xml goes into the book only when the case
// has settings; WaitForWindow returns after start-up answered a message, so the facts read are the
// final ones.
TEST_P(PlayerWindowModes, OpensAsTheSettingsAsk) {
  const TModeCase& c = GetParam();
  const TTempDir dir;
  TBookFiles files{{"book.swf", "FWS"}};
  if (c.Settings) files.emplace_back("ExeConfig.xml", *c.Settings);
  TPlayer player(WriteBook(dir, files), c.Arguments, dir.Path());
  ASSERT_TRUE(player.WaitForWindow());
  const TWindowFacts facts = player.Facts();

  EXPECT_EQ(facts.Caption, c.Caption);
  EXPECT_TRUE(facts.Visible);
  // Sized checks the fixed 399, 262 position; Moved takes left and top from the case.
  switch (c.Expected) {
    case TExpected::Designed: ExpectWindowed(facts, kDesignedBounds); break;
    case TExpected::Sized: ExpectWindowed(facts, Bounds(399, 262, c.Width, c.Height)); break;
    case TExpected::Moved: ExpectWindowed(facts, Bounds(c.Left, c.Top, c.Width, c.Height)); break;
    case TExpected::Maximized: ExpectMaximized(facts); break;
    case TExpected::FullScreen: ExpectFullScreen(facts); break;
  }
}

// A window that does not fit is moved back so it ends at the screen's edge: width 800 gives left
// 1024 - 800 = 224; height 600 at top 262 would end at 862, beyond 768, so top becomes 768 - 600 =
// 168, and width 700 gives left 1024 - 700 = 324. A size larger than the screen becomes 1024 by
// 768 at 0, 0.
INSTANTIATE_TEST_SUITE_P(
    Modes, PlayerWindowModes,
    ::testing::Values(
        TModeCase{"mode_1_sizes_the_window", ExeConfigXml("Sized", "1", "600", "450"), {}, TExpected::Sized, L"Sized", 600, 450},
        // On the 1024x768 test screen: 399 + 800 reaches beyond the right edge.
        TModeCase{"mode_1_with_empty_width_takes_800", ExeConfigXml("Sized", "1", "", "450"), {}, TExpected::Moved, L"Sized", 800, 450, 224, 262},
        TModeCase{"mode_1_larger_than_the_screen_shrinks_to_it", ExeConfigXml("Huge", "1", "1600", "900"), {}, TExpected::Moved, L"Huge", 1024, 768, 0, 0},
        // 399 + 700 and 262 + 600 reach beyond the right and the bottom edge.
        TModeCase{"mode_1_with_a_word_for_height_takes_600", ExeConfigXml("Sized", "1", "700", "tall"), {}, TExpected::Moved, L"Sized", 700, 600, 324, 168},
        TModeCase{"mode_2_maximizes", ExeConfigXml("Big", "2", "800", "600"), {}, TExpected::Maximized, L"Big"},
        TModeCase{"a_mode_that_is_not_a_number_maximizes", ExeConfigXml("Big", "two", "800", "600"), {}, TExpected::Maximized, L"Big"},
        TModeCase{"mode_3_is_full_screen", ExeConfigXml("Full", "3", "800", "600"), {}, TExpected::FullScreen, L"Full"},
        TModeCase{"mode_4_with_s_runs_the_screen_saver", ExeConfigXml("Saver", "4", "800", "600"), {"/s"}, TExpected::FullScreen, L"Saver"},
        TModeCase{"mode_4_with_p_after_the_first_argument_runs", ExeConfigXml("Saver", "4", "800", "600"), {"/s", "/p"}, TExpected::FullScreen, L"Saver"},
        TModeCase{"mode_4_without_arguments_runs", ExeConfigXml("Saver", "4", "800", "600"), {}, TExpected::FullScreen, L"Saver"},
        TModeCase{"mode_5_keeps_the_designed_bounds", ExeConfigXml("Five", "5", "600", "450"), {}, TExpected::Designed, L"Five"},
        TModeCase{"mode_0_keeps_the_designed_bounds", ExeConfigXml("Zero", "0", "600", "450"), {}, TExpected::Designed, L"Zero"},
        TModeCase{"preview_argument_outside_screen_saver_mode_runs", ExeConfigXml("Full", "3", "800", "600"), {"/p", "1234"}, TExpected::FullScreen, L"Full"},
        TModeCase{"no_settings_file", std::nullopt, {}, TExpected::Designed, L"Leafmark"},
        TModeCase{"xml_that_does_not_parse", std::string("<ExeConfig><ExeCaption>Broken</ExeCaption><WindowOpenMode>1"), {}, TExpected::Designed, L"Leafmark"},
        TModeCase{"a_missing_element_applies_nothing",
                  std::string("<ExeConfig><ExeCaption>Partial</ExeCaption><WindowOpenMode>1</WindowOpenMode>"
                              "<WindowOpenWidth>600</WindowOpenWidth></ExeConfig>"),
                  {}, TExpected::Designed, L"Leafmark"},
        TModeCase{"another_root_element_applies_nothing",
                  std::string("<Settings><ExeCaption>Other</ExeCaption><WindowOpenMode>1</WindowOpenMode>"
                              "<WindowOpenWidth>600</WindowOpenWidth><WindowOpenHeight>450</WindowOpenHeight></Settings>"),
                  {}, TExpected::Designed, L"Leafmark"},
        TModeCase{"a_document_type_named_like_the_root_is_passed_over",
                  std::string("<?xml version=\"1.0\"?><!DOCTYPE ExeConfig><ExeConfig><ExeCaption>Typed</ExeCaption>"
                              "<WindowOpenMode>1</WindowOpenMode><WindowOpenWidth>600</WindowOpenWidth>"
                              "<WindowOpenHeight>450</WindowOpenHeight></ExeConfig>"),
                  {}, TExpected::Sized, L"Typed", 600, 450},
        TModeCase{"element_names_compare_with_case",
                  std::string("<ExeConfig><ExeCaption>Case</ExeCaption><windowopenmode>1</windowopenmode>"
                              "<WindowOpenWidth>600</WindowOpenWidth><WindowOpenHeight>450</WindowOpenHeight></ExeConfig>"),
                  {}, TExpected::Designed, L"Leafmark"}),
    [](const ::testing::TestParamInfo<TModeCase>& param) { return std::string(param.param.Name); });

// With no archive appended, the player shows its designed bounds and the caption Leafmark, as with
// a book that has no ExeConfig.xml.
TEST(PlayerWindow, BarePlayerWithoutArchiveOpensAsDesigned) {
  const TTempDir dir;
  TPlayer player(WriteBarePlayer(dir), {}, dir.Path());
  ASSERT_TRUE(player.WaitForWindow());
  const TWindowFacts facts = player.Facts();
  EXPECT_EQ(facts.Caption, L"Leafmark");
  ExpectWindowed(facts, kDesignedBounds);
}

// Captions with letters beyond ASCII, in the encodings a publisher may use. The caption is
// 8-bit text in the system code page, so the letters must exist there.
struct TEncodingCase {
  const char* Name;
  // The whole ExeConfig.xml content, in the encoding the case's name gives.
  std::string Settings;
};

class PlayerCaptionEncodings : public ::testing::TestWithParam<TEncodingCase> {};

// The expected caption is first converted to the ANSI code page; lossy set means a letter has no
// equivalent there, and the test is skipped rather than failed. Every case uses mode 1 with 600 by
// 450, so the window is expected at 399, 262.
TEST_P(PlayerCaptionEncodings, CaptionKeepsItsLetters) {
  const std::wstring expected = L"B\u00FCcher \u00FCber B\u00E4ume";
  char narrow[64] = {};
  BOOL lossy = FALSE;
  ::WideCharToMultiByte(CP_ACP, 0, expected.c_str(), -1, narrow, sizeof narrow, nullptr, &lossy);
  if (lossy) GTEST_SKIP() << "the system code page has no u-umlaut or a-umlaut";

  const TTempDir dir;
  TPlayer player(WriteBook(dir, {{"ExeConfig.xml", GetParam().Settings}}), {}, dir.Path());
  ASSERT_TRUE(player.WaitForWindow());
  const TWindowFacts facts = player.Facts();
  EXPECT_EQ(facts.Caption, expected);
  ExpectWindowed(facts, Bounds(399, 262, 600, 450));
}

// Writes the mark FF FE, then each wchar_t as two bytes, low byte first; with 16-bit wchar_t on
// Windows that is UTF-16 little-endian unit by unit.
std::string Utf16LittleEndianWithMark(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

// The same caption as UTF-8 through ExeConfigXml, as Latin-1 bytes under an ISO-8859-1
// declaration, and as UTF-16 with a byte-order mark. The literals are split after each hex escape
// so the letters that follow are not read as more hex digits.
INSTANTIATE_TEST_SUITE_P(
    Encodings, PlayerCaptionEncodings,
    ::testing::Values(
        TEncodingCase{"utf_8", ExeConfigXml("B\xC3\xBC" "cher \xC3\xBC" "ber B\xC3\xA4" "ume", "1", "600", "450")},
        TEncodingCase{"iso_8859_1_declared",
                      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ExeConfig><ExeCaption>B\xFC" "cher \xFC"
                      "ber B\xE4" "ume</ExeCaption><WindowOpenMode>1</WindowOpenMode><WindowOpenWidth>600"
                      "</WindowOpenWidth><WindowOpenHeight>450</WindowOpenHeight></ExeConfig>"},
        TEncodingCase{"utf_16_with_byte_order_mark",
                      Utf16LittleEndianWithMark(
                          L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><ExeConfig><ExeCaption>B\u00FCcher \u00FCber "
                          L"B\u00E4ume</ExeCaption><WindowOpenMode>1</WindowOpenMode><WindowOpenWidth>600"
                          L"</WindowOpenWidth><WindowOpenHeight>450</WindowOpenHeight></ExeConfig>")}),
    [](const ::testing::TestParamInfo<TEncodingCase>& param) { return std::string(param.param.Name); });

}  // namespace
}  // namespace leafmark::test
