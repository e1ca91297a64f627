/*
 * Runs a compositor as a child process under another user id, inside a private runtime folder that
 * also holds its log. The constructor prepares the folder, start() spawns the process and polls
 * the folder until a socket appears and the caller's check holds, and end() kills the whole
 * process group and deletes the folder. An object therefore serves one run: after end() there is
 * no folder to start in and log() returns an empty string.
 */
#include "tests/support/compositor.h"

#include "tests/support/system.h"
#include "tools/read_file.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace test_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The unprivileged user the compositor runs as.
constexpr uid_t s_user = 65534;

} // namespace

std::string shell_quoted(std::string const& text)
{
    // Single quotes cannot be escaped inside single quotes, so each one closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

CompositorProcess::CompositorProcess(std::string const& name)
    : m_runtime_dir(make_temp_folder(name))
{
    // The destructor does not run when a constructor throws, so the folder is removed here before
    // the error is raised.
    if (::chown(m_runtime_dir.c_str(), s_user, s_user) != 0 || ::chmod(m_runtime_dir.c_str(), 0700) != 0) {
        fs::remove_all(m_runtime_dir);
        throw std::runtime_error("cannot give the compositor's runtime folder to its user");
    }
}

CompositorProcess::~CompositorProcess()
{
    end();
}

void CompositorProcess::start(std::vector<std::string> const& argv, std::vector<std::string> const& environment,
    std::function<bool()> const& ready)
{
    std::string const user = std::to_string(s_user);
    // setpriv changes the ids and then executes argv in its own place, so m_pid remains the pid of
    // the started program.
    std::vector<std::string> command { "setpriv", "--reuid", user, "--regid", user, "--clear-groups" };
    command.insert(command.end(), argv.begin(), argv.end());
    std::vector<std::string> variables { "PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + m_runtime_dir.string() };
    variables.insert(variables.end(), environment.begin(), environment.end());
    // The list borrows the strings' buffers and ends with the null that posix_spawnp expects. The
    // strings must be complete beforehand and stay unchanged until the spawn.
    auto pointers = [](std::vector<std::string> const& strings) {
        std::vector<char*> list;
        for (std::string const& text : strings)
            list.push_back(const_cast<char*>(text.c_str()));
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> const command_list = pointers(command);
    std::vector<char*> const variable_list = pointers(variables);
    fs::path const log_file = m_runtime_dir / "compositor.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error shares the log's open file, so both streams write at one common offset and do
    // not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A process group of its own: what it starts (a D-Bus session's daemon,
    // the compositor under dbus-run-session) ends with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Zero makes the child leader of a new group whose id equals its pid, which end() relies on
    // when it signals -m_pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    int const failed = posix_spawnp(&m_pid, "setpriv", &actions, &attributes, command_list.data(), variable_list.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        // The pid is unspecified after a failed spawn; -1 keeps end() from signalling it.
        m_pid = -1;
        throw std::runtime_error("cannot start " + argv.front());
    }
    bool const up = wait_until([&] {
        // A lock file such as wayland-0.lock shares the prefix and is passed over, leaving
        // wayland-0.
        auto const socket = find_entry("wayland-", ".lock");
        if (!socket)
            return false;
        // Set before ready() is called, so that the check can already use display_name().
        m_display_name = socket->filename().string();
        return ready();
    }, 10s);
    // The process may still be running here. m_pid stays set, so end() or the destructor still
    // stops it.
    if (!up)
        throw std::runtime_error(argv.front() + " did not come up:\n" + log());
}

std::string CompositorProcess::log() const
{
    return read_whole_file<std::string>(m_runtime_dir / "compositor.log").value_or("");
}

void CompositorProcess::end()
{
    // Guards the signals as well: with m_pid at -1, -m_pid would be 1 and address process 1.
    if (m_pid > 0) {
        ::kill(-m_pid, SIGTERM);
        int status = 0;
        bool const ended = wait_until([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, 2s);
        // Whatever of the group is left, with its leader if it lingers.
        ::kill(-m_pid, SIGKILL);
        // Collects a leader that outlived the two seconds; without this it would remain a zombie.
        if (!ended)
            ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    std::error_code ignored;
    fs::remove_all(m_runtime_dir, ignored);
}

std::optional<fs::path> CompositorProcess::find_entry(std::string const& prefix, std::string const& not_suffix) const
{
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty iteration, and the result
    // is nullopt.
    for (auto const& entry : fs::directory_iterator(m_runtime_dir, error)) {
        std::string const name = entry.path().filename().string();
        if (name.starts_with(prefix) && (not_suffix.empty() || !name.ends_with(not_suffix)))
            return entry.path();
    }
    return std::nullopt;
}

bool CompositorProcess::wait_until(std::function<bool()> const& condition, std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before the deadline, so it runs at least once even with a zero
    // timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

} // namespace test_support
