#include "accessibility_session.h"

#include "tests/e2e/x_session.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace {

using namespace std::chrono_literals;

// The variables of the outer desktop that would lead a program there.
std::vector<std::string> const s_outer = { "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY",
    "XDG_RUNTIME_DIR", "HOME", "GSETTINGS_BACKEND" };

} // namespace

AccessibilitySession::AccessibilitySession(std::string dir)
    : m_dir(std::move(dir))
    , m_orca_log(m_dir + "/orca.log")
    , m_processes(m_dir)
{
    std::filesystem::create_directories(m_dir + "/runtime");
    std::filesystem::permissions(m_dir + "/runtime", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(m_dir + "/home");
    test_support::LaunchOptions options;
    options.environment = { { "XDG_RUNTIME_DIR", m_dir + "/runtime" }, { "HOME", m_dir + "/home" }, { "GSETTINGS_BACKEND", "memory" } };
    // The session lasts as long as its child, which says who it is and
    // where the bus is, then waits for this test to end or to end it.
    std::string const keeper = "echo \"$$ $DBUS_SESSION_BUS_ADDRESS\"; exec tail --pid=" + std::to_string(getpid()) + " -f /dev/null";
    m_session = m_processes.spawn({ "dbus-run-session", "--", "sh", "-c", keeper }, options, s_outer);
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    while (m_address.empty() && std::chrono::steady_clock::now() < deadline) {
        std::istringstream lines(m_processes.output(m_session));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            if (words >> m_keeper >> m_address && m_address.starts_with("unix:"))
                break;
            m_address.clear();
        }
        if (m_address.empty())
            std::this_thread::sleep_for(20ms);
    }
    if (m_address.empty())
        throw std::runtime_error("the private session bus did not start: " + m_processes.output(m_session));
}

AccessibilitySession::~AccessibilitySession()
{
    m_orca_display.reset();
    // Ending the session's child lets dbus-run-session end its bus itself.
    if (m_keeper > 0)
        kill(m_keeper, SIGTERM);
    m_processes.wait_exit(m_session, 5s);
}

std::vector<std::pair<std::string, std::string>> AccessibilitySession::environment() const
{
    return { { "DBUS_SESSION_BUS_ADDRESS", m_address }, { "HOME", m_dir + "/home" }, { "GSETTINGS_BACKEND", "memory" } };
}

pid_t AccessibilitySession::start_client(std::vector<std::string> const& arguments)
{
    std::vector<std::string> argv = { "/usr/bin/python3", "-W", "ignore", LOGOVIEW_SOURCE_DIR "/tests/e2e/accessibility/atspi_client.py" };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    test_support::LaunchOptions options;
    options.environment = environment();
    options.environment.emplace_back("XDG_RUNTIME_DIR", m_dir + "/runtime");
    // No display: the client finds the accessibility bus through the
    // session bus, as the program does.
    return m_processes.spawn(argv, options, s_outer);
}

std::string AccessibilitySession::client(std::vector<std::string> const& arguments)
{
    pid_t const pid = start_client(arguments);
    auto const code = m_processes.wait_exit(pid, 30s);
    if (code != 0)
        throw std::runtime_error("atspi_client.py " + arguments.front() + " failed: " + m_processes.output(pid));
    return m_processes.output(pid);
}

void AccessibilitySession::start_orca()
{
    // Orca refuses to start while any other orca of the user runs, in any
    // session of the machine: wait for those to end.
    auto const deadline = std::chrono::steady_clock::now() + 60s;
    while (m_processes.wait_exit(m_processes.spawn({ "pgrep", "-x", "orca" }, {}), 10s) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("another orca of this user keeps running");
        std::this_thread::sleep_for(500ms);
    }
    SessionOptions display;
    display.window_manager = false;
    m_orca_display = std::make_unique<XSession>(display);
    // Orca writes its debug log in blocks and flushes it only when it ends,
    // which it does not promptly while it waits on its loop: the user's
    // customisations, which it loads at start, make the log line-buffered.
    std::filesystem::create_directories(m_dir + "/orca");
    std::ofstream(m_dir + "/orca/orca-customizations.py")
        << "import orca.debug\nif orca.debug.debugFile:\n    orca.debug.debugFile.reconfigure(line_buffering=True)\n";
    test_support::LaunchOptions options;
    // Never --replace: that ends every other orca of the user.
    options.arguments = { "--disable", "speech", "--disable", "braille", "--user-prefs", m_dir + "/orca", "--debug-file", m_orca_log };
    options.environment = environment();
    m_orca = m_orca_display->launch("orca", options);
}



std::string AccessibilitySession::orca_debug() const
{
    std::ifstream file(m_orca_log, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

std::vector<std::string> AccessibilitySession::spoken() const
{
    // "HH:MM:SS.micro - SPEECH OUTPUT: 'text'" and any more lines of the
    // text indented, up to the closing quote.
    std::vector<std::string> result;
    std::string const log = orca_debug();
    std::string_view const marker = "SPEECH OUTPUT: '";
    for (std::size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at)) {
        at += marker.size();
        std::size_t const end = log.find('\'', at);
        if (end == std::string::npos)
            break;
        std::string text;
        std::istringstream lines(log.substr(at, end - at));
        for (std::string line; std::getline(lines, line);) {
            std::size_t const first = line.find_first_not_of(' ');
            if (!text.empty())
                text += '\n';
            text += first == std::string::npos ? std::string() : line.substr(first);
        }
        result.push_back(text);
        at = end;
    }
    return result;
}

} // namespace e2e
