/*
 * Starts child processes with fork and exec, sends their output to one log file each and collects
 * their exit codes. spawn() records each child in m_children, and the other calls look it up there
 * by pid. Ending is noticed only through reap(), which stores the exit code, so a pid that has
 * been waited for is not waited for or signalled again.
 */
#include "processes.h"

#include "tools/read_file.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers refer to the caller's strings, which must stay alive and unchanged until exec; the
// final null ends the list.
std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// A death by signal is reported the way shells do, as 128 plus its number: SIGKILL (9) gives 137.
int exit_code_of(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

ChildProcesses::ChildProcesses(std::string log_dir)
    : m_log_dir(std::move(log_dir))
{
}

ChildProcesses::~ChildProcesses()
{
    // Last started, first stopped, so a child that depends on an earlier one goes before it.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        stop(it->pid);
}

pid_t ChildProcesses::spawn(std::vector<std::string> const& argv, LaunchOptions const& options, std::vector<std::string> const& removed,
    int keep_fd)
{
    std::vector<std::string> arguments = argv;
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        // The "=" makes the whole name match: removing DISPLAY leaves an entry such as
        // DISPLAY_MODE=1 alone.
        for (auto const& name : removed)
            replaced |= entry.starts_with(name + "=");
        // Inherited entries that the options set again are dropped, so that the new environment
        // does not hold a name twice.
        for (auto const& [name, value] : options.environment)
            replaced |= entry.starts_with(name + "=");
        if (!replaced)
            environment.emplace_back(entry);
    }
    for (auto const& [name, value] : options.environment)
        environment.push_back(name + "=" + value);
    // Built before the fork, so the child need not allocate memory between fork and exec.
    auto argv_c = c_strings(arguments);
    auto envp_c = c_strings(environment);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    std::string const base = argv.front().substr(argv.front().rfind('/') + 1);
    // The running index keeps the logs of two children of the same program apart.
    std::string const log = m_log_dir + "/" + std::to_string(m_children.size()) + "-" + base + ".log";

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The kernel kills the child if the thread that forked it ends, even when the destructor
        // never runs.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Clears close-on-exec in the child's copy only; the flag in the parent is untouched.
        if (keep_fd >= 0)
            fcntl(keep_fd, F_SETFD, 0);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0)
            _exit(126);
        execvpe(argv_c[0], argv_c.data(), envp_c.data());
        // Reached only when exec fails. spawn() has returned a pid all the same, so the caller
        // sees the failure as exit code 127. _exit skips the exit handlers and stream buffers
        // copied from the parent.
        _exit(127);
    }
    m_children.push_back({ pid, log, std::nullopt });
    return pid;
}

ChildProcesses::Child* ChildProcesses::find(pid_t pid)
{
    for (auto& child : m_children) {
        if (child.pid == pid)
            return &child;
    }
    return nullptr;
}

std::optional<int> ChildProcesses::reap(Child& child, bool block)
{
    // Once reaped, the pid may be given to another process, so the stored code answers from then
    // on.
    if (child.exit_code)
        return child.exit_code;
    int status = 0;
    pid_t result = waitpid(child.pid, &status, block ? 0 : WNOHANG);
    if (result == child.pid)
        child.exit_code = exit_code_of(status);
    return child.exit_code;
}

void ChildProcesses::stop(pid_t pid)
{
    Child* child = find(pid);
    // Reaping first avoids signalling a child that has already ended.
    if (!child || reap(*child, false))
        return;
    kill(pid, SIGTERM);
    auto const deadline = Clock::now() + 2s;
    while (!reap(*child, false) && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    if (!child->exit_code) {
        kill(pid, SIGKILL);
        // SIGKILL cannot be caught or ignored, so this waits without a timeout.
        reap(*child, true);
    }
}

std::optional<int> ChildProcesses::wait_exit(pid_t pid, std::chrono::milliseconds timeout)
{
    Child* child = find(pid);
    if (!child)
        throw std::runtime_error("not a process of this session");
    auto const deadline = Clock::now() + timeout;
    while (!reap(*child, false) && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // Empty when the child was still running at the timeout; it is not stopped.
    return child->exit_code;
}

bool ChildProcesses::running(pid_t pid)
{
    Child* child = find(pid);
    // False for an unknown pid as well as for a child that has ended.
    return child && !reap(*child, false);
}

std::string ChildProcesses::output(pid_t pid) const
{
    for (auto const& child : m_children) {
        if (child.pid == pid) {
            // Nothing yet when the child has not opened its log so far.
            return read_whole_file<std::string>(child.log, std::ios::in).value_or(std::string());
        }
    }
    return {};
}

} // namespace test_support
