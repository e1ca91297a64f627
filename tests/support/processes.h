// Programs that a test session starts: each with its own log of what it
// writes, its environment and working folder, and ended with the session.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace test_support {

using namespace std::chrono_literals;

struct LaunchOptions {
    std::string working_directory;        // empty: the test's own
    std::vector<std::string> arguments;   // after the program name
    std::vector<std::pair<std::string, std::string>> environment;  // added to the test's environment
};

class ChildProcesses {
public:
    // Where their logs go.
    explicit ChildProcesses(std::string log_dir);
    // Ends whatever is still running, the last started first.
    ~ChildProcesses();
    ChildProcesses(ChildProcesses const&) = delete;
    ChildProcesses& operator=(ChildProcesses const&) = delete;

    // Starts argv with the test's environment less the variables named in
    // removed, plus options.environment; keep_fd stays open in the child.
    // Whatever happens to the test, nothing started here outlives it.
    pid_t spawn(std::vector<std::string> const& argv, LaunchOptions const& options, std::vector<std::string> const& removed = {},
        int keep_fd = -1);
    // The exit code once the process has ended (128 + signal when killed),
    // or nothing if it is still running after timeout.
    std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout = 10s);
    bool running(pid_t pid);
    // What the process wrote to stdout and stderr so far.
    std::string output(pid_t pid) const;
    // Ends a process: SIGTERM, SIGKILL after 2 s.
    void stop(pid_t pid);

private:
    struct Child {
        pid_t pid { -1 };
        std::string log;
        std::optional<int> exit_code;
    };

    Child* find(pid_t pid);
    std::optional<int> reap(Child& child, bool block);

    std::string m_log_dir;
    std::vector<Child> m_children;
};

} // namespace test_support
