// The Windows programs under Wine in one X session for the whole suite: one
// X server with openbox, one Wine prefix inside the build folder with one
// persistent wineserver, and the probe, a Windows program that reports
// what only the Win32 side can see. The X side is tests/e2e's XSession.
//
// The prefix is made and used as cmake/wine-run does for the unit tests
// (made on first use, no debug channels, no Mono or Gecko), but it is the
// suite's own: the unit tests' prefix shows windows on Wine's null display
// driver, and this suite needs them in X. It also keeps winemenubuilder off,
// so that the installer under test writes no menu entries for the user.
#pragma once

// GoogleTest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "tests/e2e/x_session.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wine {

using namespace std::chrono_literals;

// Where Wine 8 differs from Windows in what these tests meet: every
// allowance the suite makes for Wine is here, each with its reason.
namespace differences {

// Wine's default colours give the button face as 0xF5F5F5, Windows 10 as
// 0xF0F0F0. The tests ask GetSysColor and also expect this value.
constexpr std::uint32_t button_face = 0xF5F5F5;

// Wine maps a window in X only when its rectangle meets the screen: the main
// window, stored at (-1447, 192), is shown on the Win32 side but has no
// mapped X window. Its rectangle is read on the Win32 side, and it is moved
// into view from there before anything looks at its pixels.
constexpr int view_left = 40;
constexpr int view_top = 30;

// The frame around a window is the X window manager's, not Wine's: only the
// Win32 side knows the outer rectangle that the program set.

// Alt+F4 is the system's on Windows: the focused window turns it into a
// close command. Under X the window manager takes it, and Wine sees only
// Alt pressed and released alone, which opens the window menu's keyboard
// mode (a modal loop that swallows the program's own loop). The window
// manager of the suite leaves Alt+F4 to the programs, so that Wine handles
// it as Windows does.
inline std::vector<std::string> const keys_left_to_programs { "A-F4" };

// Wine 8's task dialog does not cancel on Escape (Windows answers it as
// OK there), so the suite does not press Escape on the report.
constexpr bool task_dialog_cancels_on_escape = false;

// Share modes hold only between Wine processes, not against Linux
// programs: the writer that holds the logo open is the probe, a Windows
// program, rather than the test itself.

// Wine delivers no out-of-context WinEvent across processes, so whether a
// window was ever shown is watched by polling its visibility.

// Wine cannot read or draw an icon handle of another process (WM_GETICON
// and the class icons read as none): the program's icons are read where
// Wine gives them to X, in _NET_WM_ICON, and the report's icon is compared
// on the screen with the system's error icon drawn by the probe.

} // namespace differences

// One line of the probe: a kind, then key=value fields.
struct Record {
    std::string kind;
    std::map<std::string, std::string> fields;

    std::string const& operator[](std::string const& key) const;
    long number(std::string const& key) const;
};

// What the probe tells of a top-level window, in screen coordinates.
struct Win32Window {
    std::string handle;      // the HWND as the probe prints it
    std::string class_name;
    std::string caption;
    std::uint32_t style { 0 };
    std::uint32_t ex_style { 0 };
    std::string owner;       // "0x0" when it has none
    bool visible { false };
    bool enabled { false };
    bool foreground { false };
    e2e::Rect outer;
    e2e::Rect client;
    ::Window x11 { 0 };      // Wine's X window for it, 0 when it has none
    std::string image;       // the process's executable, a Windows path

    static Win32Window from(Record const& record);
};

// A report dialog: its window, its controls in Tab order and the state of
// its buttons.
struct Control {
    int id { 0 };
    std::string class_name;
    std::string text;
    std::uint32_t style { 0 };
    bool visible { false };
    e2e::Rect rect;
    bool icon { false };  // a static control that shows an icon
};

struct Dialog {
    Win32Window window;
    std::vector<Control> controls;
    int default_id { 0 };
    int focus_id { 0 };

    Control const* control(int id) const;
};

class Session {
public:
    // Starts the X server and openbox, makes the prefix when it is missing
    // and starts its wineserver. Throws when something cannot start.
    Session();
    // Ends every Wine process of the prefix, then the X session.
    ~Session();
    Session(Session const&) = delete;
    Session& operator=(Session const&) = delete;

    e2e::XSession& x() { return *m_x; }
    std::string const& prefix() const { return m_prefix; }

    // Starts a Windows program under Wine.
    pid_t start(std::string const& program, e2e::LaunchOptions options = {});
    // Runs the probe to its end and gives its records; its exit code
    // goes to exit_code when asked for.
    std::vector<Record> inspect(std::vector<std::string> const& arguments, int* exit_code = nullptr, e2e::Duration timeout = 60s);
    // Starts the probe for a command that keeps running (watch, hold)
    // and waits until it prints its first line.
    pid_t inspect_in_background(std::vector<std::string> const& arguments, std::string const& ready_line);
    // The records that a background probe printed so far.
    std::vector<Record> records(pid_t probe) const;

    // The window of that class and caption, once it exists (and is visible,
    // when asked); throws when none comes.
    Win32Window wait_window(std::string const& class_name, std::string const& caption, bool visible = true);
    // Every top-level window of other processes.
    std::vector<Win32Window> windows();
    // The window as it is now.
    Win32Window refresh(Win32Window const& window);
    // Moves a window's outer corner into view and waits until X shows it.
    Win32Window bring_into_view(Win32Window const& window);
    // The report dialog with that title, once it is the active window with
    // the X focus; throws when none comes.
    Dialog wait_dialog(std::string const& title);
    // Captures the window's X window once condition holds for its pixels;
    // client_x and client_y give where the client area starts in the image.
    e2e::Image capture(Win32Window const& window, std::function<bool(e2e::Image const&, int client_x, int client_y)> const& condition,
        int* client_x, int* client_y);

    // The Windows path of a Linux path (Wine's drive Z: is /).
    static std::string windows_path(std::string const& path);

private:
    std::vector<std::pair<std::string, std::string>> environment() const;
    void run_to_end(std::vector<std::string> const& command, e2e::Duration timeout);

    std::unique_ptr<e2e::XSession> m_x;
    std::string m_prefix;
};

// The suite's session, made before the first test and ended after the last.
Session& session();

// Parses the probe's output, ignoring lines that are not its records.
std::vector<Record> parse_records(std::string const& output);

} // namespace wine
