// A Wayland compositor of a test's own, headless: compositors refuse to run
// as root, so it runs as an unprivileged user, in a runtime folder of its
// own that the tests (root) reach all the same. Used by the sessions of
// each compositor (sway_session.h, weston_session.h).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace test_support {

class CompositorProcess {
public:
    // Makes the runtime folder, NAME-... among the temporary folders, and
    // gives it to the compositor's user.
    explicit CompositorProcess(std::string const& name);
    // Ends the compositor and removes the folder.
    ~CompositorProcess();
    CompositorProcess(CompositorProcess const&) = delete;
    CompositorProcess& operator=(CompositorProcess const&) = delete;

    std::filesystem::path const& runtime_dir() const { return m_runtime_dir; }

    // Starts argv as the compositor's user, with nothing of the test's own
    // display (a compositor would nest in it): PATH, XDG_RUNTIME_DIR and the
    // given NAME=VALUE entries. Its output goes to log(). Then waits until
    // its socket is in the runtime folder and ready() holds; the socket's
    // name then is display_name(). Throws std::runtime_error when it does not
    // come up.
    void start(std::vector<std::string> const& argv, std::vector<std::string> const& environment,
        std::function<bool()> const& ready = [] { return true; });
    std::string const& display_name() const { return m_display_name; }
    // What it has written.
    std::string log() const;
    // Ends the compositor (if it runs) and removes the folder.
    void end();

    // The first entry of the runtime folder whose name starts with prefix.
    std::optional<std::filesystem::path> find_entry(std::string const& prefix, std::string const& not_suffix = {}) const;

    // Checks condition every 20 ms until it holds or timeout passes.
    static bool wait_until(std::function<bool()> const& condition,
        std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    std::filesystem::path m_runtime_dir;
    std::string m_display_name;
    pid_t m_pid { -1 };
};

// Quoted for the shell.
std::string shell_quoted(std::string const& text);

} // namespace test_support
