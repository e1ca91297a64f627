// firstframe_wayland: starts a Wayland program under sway and times its
// first window.
//
//   firstframe_wayland [--timeout SECONDS] -- PROGRAM ARGS...
//
// Prints the same line as firstframe: map_ms=... paint_ms=... exit_ms=...
// exit_code=... maxrss_kb=...; map_ms and paint_ms count from the moment
// just before exec, exit_ms from the close request to the end of the process.
//
// A Wayland window maps with its first frame: the compositor shows a
// toplevel once a buffer is committed to it. So map and paint are one time,
// that at which sway announces the new window on its IPC socket (SWAYSOCK),
// which it does while handling that commit. The close request is sway's
// "kill", which sends the toplevel a close event.
#include "launch.h"

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int usage(char const* why)
{
    return launch::usage("firstframe_wayland", why);
}

// sway's IPC: "i3-ipc", the payload's length and type, the payload.
constexpr char s_magic[] = { 'i', '3', '-', 'i', 'p', 'c' };
constexpr std::uint32_t s_run_command = 0;
constexpr std::uint32_t s_subscribe = 2;

int connect_ipc()
{
    char const* path = std::getenv("SWAYSOCK");
    if (!path || std::strlen(path) >= sizeof(sockaddr_un::sun_path))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return -1;
    return fd;
}

bool send_message(int fd, std::uint32_t type, std::string const& payload)
{
    std::string message(s_magic, sizeof s_magic);
    auto const length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<char const*>(&length), 4);
    message.append(reinterpret_cast<char const*>(&type), 4);
    message += payload;
    return write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size());
}

bool read_all(int fd, char* to, std::size_t size)
{
    while (size) {
        ssize_t n = read(fd, to, size);
        if (n <= 0)
            return false;
        to += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The next message's payload (a reply or an event); empty when the
// connection ended.
std::string read_message(int fd)
{
    char header[14];
    if (!read_all(fd, header, sizeof header))
        return {};
    std::uint32_t length = 0;
    std::memcpy(&length, header + 6, 4);
    std::string payload(length, '\0');
    if (!read_all(fd, payload.data(), length))
        return {};
    return payload;
}

// The "pid" of the window that a "new" window event announces, or -1 for
// any other event.
long new_window_pid(std::string const& event)
{
    if (event.find("\"change\": \"new\"") == std::string::npos)
        return -1;
    auto at = event.find("\"pid\": ");
    return at == std::string::npos ? 0 : std::atol(event.c_str() + at + 7);
}

} // namespace

int main(int argc, char** argv)
{
    launch::Command const command = launch::parse(argc, argv);
    if (!command.argv)
        return usage("no program given, or an unknown option");

    int events = connect_ipc();
    int commands = connect_ipc();
    if (events < 0 || commands < 0)
        return usage("cannot reach sway's IPC socket (SWAYSOCK)");
    if (!send_message(events, s_subscribe, "[\"window\"]") || read_message(events).find("true") == std::string::npos)
        return usage("sway refused the subscription");

    launch::Child const child = launch::start(command.argv, -1);
    if (child.pid < 0)
        return usage("the program did not start");
    pid_t const pid = child.pid;
    double const t0 = child.start_ms;
    int const process_fd = child.process_fd;

    double const deadline = t0 + command.timeout_s * 1e3;
    double paint_t = -1;
    double close_t = -1;
    int status = 0;
    rusage usage_info {};
    for (;;) {
        double const left = deadline - launch::now_ms();
        if (left <= 0) {
            std::printf("timeout\n");
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage_info);
            return 2;
        }
        pollfd fds[2] = { { events, POLLIN, 0 }, { process_fd, POLLIN, 0 } };
        if (poll(fds, process_fd >= 0 ? 2 : 1, static_cast<int>(left) + 1) < 0 && errno != EINTR)
            return usage("poll failed");
        if (fds[0].revents & POLLIN) {
            double const t = launch::now_ms();
            std::string const event = read_message(events);
            if (event.empty())
                return usage("sway went away");
            // The program's own window (a launcher script's child counts).
            if (paint_t < 0 && new_window_pid(event) >= 0) {
                paint_t = t;
                close_t = launch::now_ms();
                send_message(commands, s_run_command, "[pid=" + std::to_string(new_window_pid(event)) + "] kill");
                read_message(commands);
            }
        }
        if (wait4(pid, &status, WNOHANG, &usage_info) == pid)
            break;
    }
    double const exit_t = launch::now_ms();
    int const code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (paint_t < 0) {
        std::printf("ended before painting (exit code %d)\n", code);
        return 3;
    }
    std::printf("map_ms=%.2f paint_ms=%.2f exit_ms=%.2f exit_code=%d maxrss_kb=%ld\n", paint_t - t0, paint_t - t0,
        exit_t - close_t, code, usage_info.ru_maxrss);
    return 0;
}
