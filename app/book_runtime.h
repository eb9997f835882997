// The Flash runtime the book carries: its "flash.ocx" replaces the registered runtime.
#pragma once

#include <string>

namespace leafmark {

// The main window's module initialisation: when the archive has a "flash.ocx" entry that
// loads, it becomes the current code provider; otherwise the registered runtime stays.
void LoadBookRuntime();

// Logs what the current runtime's image says it needs and a runtime loaded from memory does
// not get (static thread-local storage). Called once the log is set up, which is after the
// runtime was loaded.
void LogRuntimeFindings();

// Why the book's "flash.ocx" did not load, for the log (which is not on yet when it is
// loaded); empty when it loaded or the book carries none.
const std::string& BookRuntimeFailure();

}  // namespace leafmark
