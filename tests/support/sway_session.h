// A private Wayland session for tests: a real compositor (sway, headless,
// one output of fixed size), and what a user sees and does there: windows
// as the compositor lists them, pixels, keys and close requests.
// Everything started here ends with the session.
//
// Sway refuses to run as root: it runs as an unprivileged user
// (compositor.h).
#pragma once

#include "tests/support/compositor.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace test_support {

struct SwayOptions {
    int output_width { 1024 };
    int output_height { 768 };
    // Answers a window's wish for a server-side frame that the client draws
    // its own (xdg-decoration), once the window is shown.
    bool client_side_frames { false };
};

// A window of the compositor's tree; its area is the client area, in output
// coordinates.
struct SwayWindow {
    long id { 0 };          // the container's, for criteria as [con_id=...]
    std::string app_id;
    std::string title;
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };
    bool visible { false };
    bool focused { false };
    bool operator==(SwayWindow const&) const = default;
};

// Pixels read from the output, 0xRRGGBB, top row first.
struct SwayImage {
    int width { 0 };
    int height { 0 };
    std::vector<std::uint32_t> pixels;
};

class SwaySession {
public:
    // Starts the compositor and waits until it answers. Throws
    // std::runtime_error when it cannot start. It ends with the session.
    explicit SwaySession(SwayOptions options = {});

    std::filesystem::path const& runtime_dir() const { return m_process.runtime_dir(); }
    // The socket's name in the runtime folder, as WAYLAND_DISPLAY names it.
    std::string const& display_name() const { return m_process.display_name(); }
    // What a client of this session needs in its environment
    // (XDG_RUNTIME_DIR, WAYLAND_DISPLAY, SWAYSOCK), without DISPLAY.
    std::vector<std::pair<std::string, std::string>> environment() const;
    // Sets environment() in this process, and removes DISPLAY.
    void enter() const;

    // Checks condition every 20 ms until it holds or timeout passes.
    static bool wait_until(std::function<bool()> const& condition,
        std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Every client window (toplevel) the compositor holds.
    std::vector<SwayWindow> windows() const;
    // The first window with that title, if any.
    std::optional<SwayWindow> find_window(std::string const& title) const;
    // The window with that title once it is shown and stays in one place
    // (sway moves a new floating window once its frame is drawn); throws
    // on timeout.
    SwayWindow wait_for_window(std::string const& title) const;

    // What the output shows in the window's client area, once the window
    // keeps still; throws when it does not.
    SwayImage capture(SwayWindow const& window) const;
    // The whole output as it is now.
    SwayImage capture_output() const;

    // Runs swaymsg with the arguments; its output. Throws when it fails.
    std::string message(std::string const& arguments) const;
    // Asks the window to close, as its close box would.
    void close(SwayWindow const& window) const;
    // Presses and releases a key combination such as "alt+F4", "shift+Tab"
    // or "Return" (XKB key names) through a virtual keyboard. (No clicks:
    // a headless sway's seat has no pointer, and no tool here makes one.)
    void key(std::string const& combination) const;

private:
    // One picture of the window's client area where window says it is.
    SwayImage grab(SwayWindow const& window) const;
    std::string run(std::string const& command) const;

    SwayOptions m_options;
    CompositorProcess m_process;
    std::filesystem::path m_ipc_socket;
};

} // namespace test_support
