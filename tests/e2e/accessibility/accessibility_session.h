// A private desktop session for assistive technology, as a screen reader
// meets the program: a session bus of its own (dbus-run-session) with a
// private XDG_RUNTIME_DIR and HOME, the settings in memory (the bus
// launcher would otherwise store IsEnabled in the user's settings), and
// at-spi2-core's bus launcher and registry started by D-Bus activation.
// Clients (the AT-SPI client of atspi_client.py, orca) are separate
// processes, as assistive technology is.
#pragma once

#include "tests/support/processes.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

class XSession;

class AccessibilitySession {
public:
    // Keeps its folders and logs under dir.
    explicit AccessibilitySession(std::string dir);
    // Ends the session's bus, which ends the launcher and registry with it.
    ~AccessibilitySession();
    AccessibilitySession(AccessibilitySession const&) = delete;
    AccessibilitySession& operator=(AccessibilitySession const&) = delete;

    // What a program of the session needs besides its display.
    std::vector<std::pair<std::string, std::string>> environment() const;

    // Runs the AT-SPI client with the arguments to its end; its standard
    // output. Throws when it fails.
    std::string client(std::vector<std::string> const& arguments);
    // Starts the client and leaves it running.
    pid_t start_client(std::vector<std::string> const& arguments);
    std::string output(pid_t pid) const { return m_processes.output(pid); }
    std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout) { return m_processes.wait_exit(pid, timeout); }

    // Sets org.a11y.Status IsEnabled, as a screen reader does when it starts.
    void set_enabled(bool enabled) { client({ "enable", enabled ? "true" : "false" }); }

    // Starts orca with speech and braille off, writing what it would say to
    // its debug log. Orca 43 reads its keyboard map from an X display even
    // on Wayland: it gets a server of its own, on every window system alike,
    // which nothing it says depends on. Orca runs once per user: this waits
    // until no other one runs.
    void start_orca();
    // What orca's debug log holds so far.
    std::string orca_debug() const;
    // Each utterance orca's log shows, in order.
    std::vector<std::string> spoken() const;

private:
    std::string m_dir;
    std::string m_orca_log;
    test_support::ChildProcesses m_processes;
    pid_t m_session { -1 };
    // The process that keeps the session open: ending it ends the session.
    pid_t m_keeper { -1 };
    std::string m_address;
    std::unique_ptr<XSession> m_orca_display;
    pid_t m_orca { -1 };
};

} // namespace e2e
