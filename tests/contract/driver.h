// What the contract suite needs of a back end besides its interface: a way
// to start and stop it (with its server), and what a user sees and does on
// its screen. One driver per back end; the product keeps no hook for them.
#pragma once

#include "platform/platform.h"
#include "platform/report/report_model.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace contract {

struct Size {
    int width { 0 };
    int height { 0 };
    bool operator==(Size const&) const = default;
};

// A window's client area as the screen shows it, 0xRRGGBB, top row first.
struct Pixels {
    int width { 0 };
    int height { 0 };
    std::vector<std::uint32_t> rgb;

    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// What the user does to an open report: the keys pressed in turn, then, when
// close_box is set, a click on the close box.
struct ReportInput {
    std::vector<platform::ReportKey> keys;
    bool close_box { false };
};

class Driver {
public:
    virtual ~Driver() = default;

    // Starts the window system (a server of its own where it needs one), and
    // makes its back end the one in use, initialised.
    virtual void start() = 0;
    // Ends the back end and whatever start() started.
    virtual void stop() = 0;

    // What the window system itself says, not the core's flags.
    virtual bool visible(platform::Window* window) = 0;
    virtual Size client_size(platform::Window* window) = 0;
    // The client area as the screen shows it; the window is shown.
    virtual Pixels pixels(platform::Window* window) = 0;
    // The icon images the window system holds for the window (none: it
    // shows no icon of the window's own).
    virtual std::vector<platform::IconImage> icon(platform::Window* window) = 0;

    // Asks to close the window as its close box would; the request reaches
    // the program with its next events.
    virtual void request_close(platform::Window* window) = 0;
    // Shows the report over owner and, once it is open, acts as the user;
    // gives show_report's answer.
    virtual int answer_report(platform::Window* owner, platform::Report const& report, ReportInput const& input) = 0;
    // Why this input cannot be played on the back end where it runs now, if
    // it cannot: the case is skipped with this reason, kept by the driver.
    virtual std::string cannot_play(ReportInput const&) const { return {}; }

    // What the window system of a back end does not have at all.
    enum class Missing {
        // The size of a window never shown: it has no surface yet.
        HiddenWindowSize,
        // A window's own icon images.
        WindowIcon,
    };
    // Why the window system lacks it, when it does: the checks of it are
    // skipped with this reason, kept by the driver.
    virtual std::string lacks(Missing) const { return {}; }
};

struct DriverEntry {
    std::string name;
    std::unique_ptr<Driver> (*make)();
};

std::unique_ptr<Driver> make_headless_driver();
// The drivers of the system's own back ends (Win32; X11 and Wayland).
std::vector<DriverEntry> native_drivers();

#ifndef _WIN32
std::unique_ptr<Driver> make_x11_driver();
std::unique_ptr<Driver> make_wayland_driver();
// The key as X and xkbcommon name it, modifiers first ("alt+shift+Tab").
std::string key_combination(platform::ReportKey const& key);
#endif

} // namespace contract
