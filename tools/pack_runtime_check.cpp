// The check that a runtime stored in a book can be loaded by that book's player.
#include <stdexcept>

#include "runtime_loader/pe_headers.h"
#include "runtime_loader/pe_image_summary.h"
#include "tools/pack_commands.h"

namespace leafmark::pack {

// Returns nothing when the runtime fits the player, and a warning naming the runtime file when it
// relies on static TLS. Throws runtime_error when either file cannot be read, when the runtime is
// not a DLL, or when its machine or bitness differs from the player's. Only headers are read from
// the player.
std::optional<std::string> CheckRuntimeImage(const std::string& runtimeFile, const std::string& playerFile) {
  // Only the player's machine matters; it need not be loadable from memory itself.
  pe::TPeHeaders player;
  try {
    player = pe::ReadModuleFileHeaders(playerFile);
  } catch (const std::runtime_error& error) {
    // Rethrown with context so the message says the player was the file that failed.
    throw std::runtime_error(std::string("the player's machine cannot be told: ") + error.what());
  }
  const std::string playerMachine = pe::MachineName(player.Machine);
  pe::TImageSummary runtime;
  try {
    runtime = pe::InspectModuleFile(runtimeFile);
  } catch (const std::runtime_error& error) {
    // Adds the player's machine so a failing runtime can be compared against it.
    throw std::runtime_error(std::string(error.what()) + "; the player \"" + playerFile +
                             "\" is " + playerMachine);
  }
  const std::string runtimeMachine = pe::MachineName(runtime.Machine);
  if (!runtime.IsDll) {
    throw std::runtime_error("the runtime \"" + runtimeFile + "\" is an " + runtimeMachine +
                             " program, not a DLL; the player \"" + playerFile + "\" is " +
                             playerMachine);
  }
  // Bitness is compared in addition to the machine field.
  if (runtime.Machine != player.Machine || runtime.Is64 != player.Is64) {
    throw std::runtime_error("the runtime \"" + runtimeFile + "\" is " + runtimeMachine +
                             " but the player \"" + playerFile + "\" is " + playerMachine +
                             ": the player cannot load it");
  }
  if (const auto finding = pe::StaticTlsFinding(runtime.Tls, runtime.Is64)) {
    return "\"" + runtimeFile + "\": " + *finding;
  }
  return std::nullopt;
}

}  // namespace leafmark::pack
