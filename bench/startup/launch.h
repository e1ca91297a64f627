// What firstframe and firstframe_wayland share: their command line and the
// start of the program they time.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace launch {

inline double now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

inline int usage(char const* tool, char const* why)
{
    std::fprintf(stderr, "%s: %s\nusage: %s [--timeout SECONDS] -- PROGRAM ARGS...\n", tool, why, tool);
    return 64;
}

struct Command {
    double timeout_s { 10 };
    char** argv { nullptr };  // the program and its arguments
};

// [--timeout SECONDS] -- PROGRAM ARGS...; no argv when they do not parse.
inline Command parse(int argc, char** argv)
{
    Command command;
    int first = 1;
    for (; first < argc; ++first) {
        std::string arg = argv[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if (arg != "--timeout" || first + 1 >= argc)
            return {};
        command.timeout_s = std::atof(argv[++first]);
    }
    if (first < argc)
        command.argv = argv + first;
    return command;
}

struct Child {
    pid_t pid { -1 };
    double start_ms { 0 };  // just before exec
    int process_fd { -1 };  // readable once it ends; -1 where the system has none
};

// Starts the program with its output on stderr. close_in_child: a
// descriptor of ours it must not inherit (-1: none).
inline Child start(char** argv, int close_in_child)
{
    Child child;
    // The child reports its start time through the pipe, then execs.
    int start_pipe[2];
    if (pipe(start_pipe) != 0)
        return child;
    pid_t pid = fork();
    if (pid == 0) {
        close(start_pipe[0]);
        if (close_in_child >= 0)
            close(close_in_child);
        int out = dup(STDERR_FILENO);
        dup2(out, STDOUT_FILENO);
        double t0 = now_ms();
        if (write(start_pipe[1], &t0, sizeof t0) != sizeof t0)
            _exit(127);
        close(start_pipe[1]);
        execvp(argv[0], argv);
        _exit(127);
    }
    close(start_pipe[1]);
    if (pid > 0 && read(start_pipe[0], &child.start_ms, sizeof child.start_ms) == sizeof child.start_ms) {
        child.pid = pid;
        child.process_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    }
    close(start_pipe[0]);
    return child;
}

} // namespace launch
