// TfrmMain: the player's one main window, its settings, window modes and keys.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/book_message.h"
#include "app/resource_answers.h"
#include "base/stream.h"
#include "flash_control/flash_player_control.h"
#include "ui/form.h"

namespace leafmark {

class TfrmMain : public ui::TForm {
 public:
  TfrmMain();
  ~TfrmMain() override;

  void FormCreate(ui::TForm& sender);
  // Sets LogEnabled and LogFileName from the program's arguments.
  void ParseCommandLine();
  // Applies caption and window mode from the archive's "ExeConfig.xml"; an unusable file
  // leaves the window as designed.
  void LoadExeConfig();

  // Borderless, maximized, covering the primary screen; entering twice enters once.
  void EnterFullScreen();
  // Back to the framed window with the bounds and state from before entering (moved within
  // the work area where they no longer lie in it).
  void LeaveFullScreen();
  // A framed window that does not lie within its monitor's work area moves into it, and
  // shrinks only where it cannot fit; one that lies within it stays exactly where it is.
  void KeepWithinWorkArea();
  bool FullScreen() const { return fullScreen_; }

  // The screen saver's application-wide hook: input closes the form. Never sets handled.
  void ScreenSaverMessage(MSG& message, bool& handled);

  void FormKeyDown(ui::TForm& sender, std::uint16_t& key, ui::TShiftState shift);
  void FormKeyPress(ui::TForm& sender, char& key);
  void FormKeyUp(ui::TForm& sender, std::uint16_t& key, ui::TShiftState shift);

  // The movie's commands: "fullscreen" "true" / "false" enter and leave full screen.
  void FlashPlayerControl1FSCommand(TFlashPlayerControl& sender, const std::wstring& command,
                                    const std::wstring& args);

  // The movie's requests, answered from the book's archive; the requested text is the entry
  // name. They run on whichever thread asks, touch no window state, and never throw.
  void FlashPlayerControl1LoadExternalResourceEx(TFlashPlayerControl& sender, const std::wstring& url,
                                                 std::unique_ptr<TStream>& stream, bool& handled);
  void FlashPlayerControl1LoadExternalResource(TFlashPlayerControl& sender, const std::wstring& url,
                                               TStream& stream);
  void FlashPlayerControl1LoadExternalResourceAsync(TFlashPlayerControl& sender, const std::wstring& path,
                                                    std::unique_ptr<TStream>& stream);
  // The process-wide content callback: URLs that are not below a movie of the control.
  void ProvideContent(const std::wstring& url, std::unique_ptr<TStream>& stream, bool& handled);

  // The control playing the book; null until FormCreate made it.
  TFlashPlayerControl* FlashPlayerControl1() const { return flashPlayerControl1_.get(); }
  // The message shown in the control's place when the book cannot play; null otherwise.
  TBookMessage* BookMessage() const { return bookMessage_.get(); }

 private:
  void StartScreenSaver();
  // Creates the control, wires it to the form and hands it "book.swf".
  void OpenBook();
  // The URL handler's work: logs the request and hands found (the entry for url or its
  // "./"-less name, or nothing) whole to stream, setting answered first.
  void AnswerByUrl(const std::wstring& url, TFoundEntry found, TStream& stream, bool& answered);
  // Delivers a key message to the control and waits for it to be handled.
  void ForwardKey(UINT message, std::uint16_t key);
  // Logs reason and shows message in the client area instead of the control.
  void ShowBookProblem(const std::string& reason, const wchar_t* message);

  std::unique_ptr<TFlashPlayerControl> flashPlayerControl1_;
  std::unique_ptr<TBookMessage> bookMessage_;

  bool fullScreen_ = false;
  int savedWidth_ = 0;
  int savedHeight_ = 0;
  int savedLeft_ = 0;
  int savedTop_ = 0;
  ui::TWindowState savedWindowState_ = ui::TWindowState::Normal;
  POINT startCursorPos_{};
};

}  // namespace leafmark
