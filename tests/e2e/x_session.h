// A private X session for end-to-end tests: a real X server (Xvfb) on a free
// display, optionally a real window manager (openbox), programs started in
// it, and what a user does and sees there: windows, their properties, keys,
// clicks and pixels. Everything started here ends with the session.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/e2e/screen.h"
#include "tests/support/processes.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace e2e {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;

struct SessionOptions {
    bool window_manager { true };
    // Keys (openbox's names, such as "A-F4") that the window manager leaves
    // to the programs instead of acting on them.
    std::vector<std::string> keys_left_to_programs {};
    int screen_width { 1280 };
    int screen_height { 1024 };
    std::vector<std::string> server_arguments {};  // added to Xvfb's, e.g. "-extension", "RENDER" to go without it
};

using test_support::LaunchOptions;

class XSession {
public:
    // Starts the server (and the window manager) and waits until they are
    // ready. Throws std::runtime_error when they cannot start.
    explicit XSession(SessionOptions options = {});
    // Kills whatever is still running and removes the temporary folder.
    ~XSession();
    XSession(XSession const&) = delete;
    XSession& operator=(XSession const&) = delete;

    std::string const& display_name() const { return m_display_name; }
    Display* display() const { return m_display; }
    // A private folder that goes with the session.
    std::string const& temp_dir() const { return m_temp_dir; }

    // ---- Programs
    // Starts a program on this display; its stdout and stderr are kept.
    pid_t launch(std::string const& program, LaunchOptions const& options = {});
    // The exit code once the process has ended (128 + signal when killed),
    // or nothing if it is still running after timeout.
    std::optional<int> wait_exit(pid_t pid, Duration timeout = 10s);
    bool running(pid_t pid);
    // What the process wrote to stdout and stderr so far.
    std::string output(pid_t pid) const;
    // Ends a process of this session: SIGTERM, SIGKILL after 2 s.
    void stop(pid_t pid);

    // ---- Waiting
    // Checks condition whenever the server reports something, and at least
    // every 10 ms, until it holds or timeout passes.
    bool wait_until(std::function<bool()> const& condition, Duration timeout = 10s);

    // ---- Windows
    // Top-level client windows: under a window manager, those inside its
    // frames; the unmapped ones too.
    std::vector<::Window> client_windows();
    // A client window whose _NET_WM_NAME (else WM_NAME) is name, of the given
    // process (_NET_WM_PID) when one is given.
    std::optional<::Window> find_window(std::string_view name, std::optional<pid_t> pid = {});
    // The same, waiting until it exists and is mapped; throws on timeout.
    ::Window wait_for_window(std::string_view name, std::optional<pid_t> pid = {}, Duration timeout = 10s);
    bool viewable(::Window window);
    bool exists(::Window window);

    Atom atom(char const* name);
    // An 8-bit property as bytes, whatever its type.
    std::optional<std::string> text_property(::Window window, char const* name);
    std::optional<std::string> property_type(::Window window, char const* name);
    // A 32-bit property (CARDINAL, WINDOW, ATOM...) as numbers.
    std::optional<std::vector<long>> property32(::Window window, char const* name);
    std::optional<XSizeHints> normal_hints(::Window window);
    std::optional<XWMHints> wm_hints(::Window window);
    // WM_CLASS as res_name and res_class.
    std::optional<std::pair<std::string, std::string>> class_hint(::Window window);

    // The window itself, in root coordinates.
    Rect geometry(::Window window);
    // The outermost window holding it (the frame under a window manager).
    Rect frame_geometry(::Window window);

    // ---- Acting as the user
    // Moves the frame's top-left corner to (x, y) and waits until it is there.
    void move_window(::Window window, int x, int y);
    // Resizes the client area and waits until it has that size.
    void resize_window(::Window window, int width, int height);
    // Asks the window manager to activate the window (focus and raise it).
    void activate(::Window window);
    void iconify(::Window window);
    // Presses and releases a key combination such as "alt+F4" or "Escape".
    void key(std::string const& combination);
    void click(int x, int y, unsigned button = 1);
    void move_pointer(int x, int y);
    // Sends a 32-bit client message about `about` to `target`.
    void send_client_message(::Window target, ::Window about, char const* type, std::array<long, 5> data, long event_mask = 0);
    // WM_DELETE_WINDOW, as the close box sends it.
    void send_delete_window(::Window window);

    // ---- Pixels
    // What the window shows; it must be wholly on the screen.
    Image capture(::Window window);

private:
    struct Property {
        Atom type { None };
        int format { 0 };
        unsigned long count { 0 };
        std::vector<unsigned char> bytes;
    };

    std::optional<Property> read_property(::Window window, char const* name);

    // Programs of this session see its display alone.
    pid_t spawn(std::vector<std::string> const& argv, LaunchOptions const& options = {}, int keep_fd = -1);
    void pump_events(Duration timeout);
    std::string openbox_config_without(std::vector<std::string> const& keys);

    SessionOptions m_options;
    std::string m_temp_dir;
    std::string m_display_name;
    Display* m_display { nullptr };
    test_support::ChildProcesses m_processes;
    pid_t m_server { -1 };
    pid_t m_window_manager { -1 };
};

} // namespace e2e
