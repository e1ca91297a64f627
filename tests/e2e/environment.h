// Where the end-to-end cases run: a window system with the program in it,
// and what a user sees and does there. The cases are written once against
// this; each environment (X11 with a window manager, Wayland under a
// compositor, the Windows program under Wine) implements it in its own file
// and says there what it cannot do, with the reason.
#pragma once

#include "tests/e2e/screen.h"
#include "tests/support/processes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace e2e {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;
using test_support::LaunchOptions;

// A window as the environment names it.
using WindowId = std::string;

// What a case may need that not every environment offers.
enum class Ability {
    Click,               // a pointer that clicks
    EscapeAnswersReport, // Escape answers the report as OK
};

enum class ReportButton { Ok, Abort };

// Whether the main window has been shown since the watch began.
class ShowWatch {
public:
    virtual ~ShowWatch() = default;
    virtual bool ever_shown() = 0;
};

class Environment {
public:
    virtual ~Environment() = default;

    // Why the ability is missing here; nothing when it is there.
    virtual std::optional<std::string> lacks(Ability) const { return std::nullopt; }

    // ---- Programs
    // The program under test.
    virtual std::string program() const = 0;
    // A folder of the test's own, gone with the environment.
    virtual std::string const& temp_dir() const = 0;
    // A path as the program names it.
    virtual std::string program_path(std::string const& path) const { return path; }
    virtual pid_t start(std::string const& program, LaunchOptions const& options) = 0;
    // The exit code once the process has ended, or nothing after timeout.
    virtual std::optional<int> wait_exit(pid_t pid, Duration timeout) = 0;
    virtual bool running(pid_t pid) = 0;
    virtual std::string output(pid_t pid) = 0;

    // Checks condition until it holds or timeout passes.
    virtual bool wait_until(std::function<bool()> const& condition, Duration timeout = 10s) = 0;

    // ---- Windows of a process
    // The main window once it is shown; throws when none comes.
    virtual WindowId main_window(pid_t pid) = 0;
    // Whether the main window is on the screen now.
    virtual bool main_window_shown(pid_t pid) = 0;
    // From now on: whether the main window comes on the screen.
    virtual std::unique_ptr<ShowWatch> watch_main_window(pid_t pid) = 0;
    // The report, if it is there now.
    virtual std::optional<WindowId> find_report(pid_t pid) = 0;
    // The report once it is on the screen with the keyboard focus; throws
    // when none comes.
    virtual WindowId wait_for_report(pid_t pid) = 0;
    virtual bool exists(WindowId const& window) = 0;

    virtual std::string title(WindowId const& window) = 0;
    virtual Size client_size(WindowId const& window) = 0;
    // Moves the window where it wholly shows, if it is not there.
    virtual void bring_into_view(WindowId const& window) = 0;
    // What the client area shows; the window is in view.
    virtual Image capture(WindowId const& window) = 0;
    // The colour the program paints its window with.
    virtual std::uint32_t button_face() = 0;

    // ---- Acting as the user
    // Gives the window the keyboard focus.
    virtual void activate(WindowId const& window) = 0;
    // Presses and releases a key combination such as "alt+F4" or "Return".
    virtual void key(std::string const& combination) = 0;
    virtual void click_report_button(WindowId const& report, ReportButton button) = 0;
    // Asks the window to close, as its close box does.
    virtual void request_close(WindowId const& window) = 0;
};

// The environment of this test executable, made for each test.
std::unique_ptr<Environment> make_environment();

} // namespace e2e
