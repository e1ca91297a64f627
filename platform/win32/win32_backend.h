// What the Win32 files share: text conversion, native failures, and the state
// of the window back end (windows, bitmaps, the error a window procedure
// caught).
#pragma once

#include "platform/platform.h"

#include <windows.h>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Window {
    HWND hwnd { nullptr };
    WindowListener* listener { nullptr };
    bool application_window { false };
    // Hidden by a minimise that went to the application window; shown again
    // when that window is restored.
    bool minimized_away { false };
    // Icons made by set_icon, destroyed when replaced.
    HICON small_icon { nullptr };
    HICON big_icon { nullptr };
    // The back buffer every paint draws into before it is copied on screen.
    HDC back_dc { nullptr };
    HBITMAP back_bitmap { nullptr };
    HGDIOBJ back_old_bitmap { nullptr };
    int back_width { 0 };
    int back_height { 0 };
};

struct Bitmap {
    HBITMAP handle { nullptr };  // 32-bit top-down DIB section
    int width { 0 };
    int height { 0 };
    bool premultiplied { false };
};

namespace win32 {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// A failure of the system: "Win32: what: " and the system's text for code
// (GetLastError() unless given).
Error error(std::string_view what, DWORD code = GetLastError());

// The class of every window of ours.
inline constexpr wchar_t window_class_name[] = L"Window";

inline HWND native_handle(Window const* window)
{
    return window ? window->hwnd : nullptr;
}

// Our live windows, in the order of creation.
std::vector<Window*> const& windows();
Window* find_window(HWND hwnd);

// No C++ exception may unwind through the system's frames: a window
// procedure keeps what escaped it here, and the code that called into the
// system (DispatchMessage, ShowWindow, a modal loop) throws it on.
void keep_pending_error(std::exception_ptr error);
void rethrow_pending_error();

// Draws the window through its listener into its back buffer, then on screen;
// called for WM_PAINT.
void paint(Window& window);
// Frees the back buffer of a window being destroyed.
void release_back_buffer(Window& window);

// The report as a dialog of our own, for systems without the task dialog.
DialogAnswer show_own_error_dialog(HWND owner, std::string const& title, std::string const& text);
// Whether the report can use the task dialog: it is exported and the
// manifest binds the common controls that have it.
bool task_dialog_available();

} // namespace win32
} // namespace platform
