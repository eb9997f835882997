// The few file-system facts every part of the player needs from the platform.
#pragma once

#include <string>

namespace leafmark {

// Full path of the running program's executable, in 8-bit text (on Windows in the system
// code page, where characters it lacks are lost: use it to show the name, not to open it).
std::string OwnExecutablePath();

#ifdef _WIN32
// Full path of the running program's executable as the system knows it, of any length.
std::wstring OwnExecutableWidePath();
// path in a form the system's wide file functions accept at any length: a long absolute path
// gets the "\\?\" prefix (after the normalising the prefix would skip); others stay as given.
std::wstring ExtendedLengthPath(const std::wstring& path);
#endif

// True when name is an existing file (not a directory).
bool FileExists(const std::string& name);

}  // namespace leafmark
