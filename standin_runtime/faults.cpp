/*
 * Parses LEAFMARK_STANDIN_FAULTS into a TFaults. Each comma-separated word, trimmed of spaces,
 * that exactly matches a known name sets its flag.
 */
#include "faults.h"

#include <windows.h>

#include <string_view>

namespace standin {

TFaults ReadFaults() noexcept {
  TFaults faults;
  char text[512] = {};
  const DWORD length = GetEnvironmentVariableA("LEAFMARK_STANDIN_FAULTS", text, sizeof text);
  // A missing or empty variable gives 0. A value of 512 characters or more makes the call return
  // the size it needs (at least 512). In both cases every fault stays off.
  if (length == 0 || length >= sizeof text) return faults;
  std::string_view rest(text, length);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view word = rest.substr(0, comma);
    // The last word has no comma after it, so rest becomes empty and the loop ends. In "a,,b" the
    // middle word is empty and matches nothing.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    if (word == "refuse-site") faults.RefuseSite = true;
    if (word == "no-olecontrol") faults.NoOleControl = true;
    if (word == "no-inplace") faults.NoInPlace = true;
    if (word == "zero-window") faults.ZeroWindow = true;
    if (word == "no-connections") faults.NoConnections = true;
    if (word == "reject-extent") faults.RejectExtent = true;
    if (word == "over-release-site") faults.OverReleaseSite = true;
    if (word == "late-site-call") faults.LateSiteCall = true;
  }
  return faults;
}

}  // namespace standin
