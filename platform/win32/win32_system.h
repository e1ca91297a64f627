// What the Win32 system services and the window back end share: text
// conversion and native failures. The system services include nothing of the
// window back end.
#pragma once

#include "platform/platform.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win32 {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// A failure of the system: "Win32: what: " and the system's text for code
// (GetLastError() unless given).
Error error(std::string_view what, DWORD code = GetLastError());

} // namespace platform::win32
