// Whether to speak Wayland: a plain connect to the compositor's socket, as
// the Wayland client library would make it, without loading that library.
#include "wayland.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace platform::wayland {

namespace {

int s_answered_socket = -1;

} // namespace

int take_answered_socket()
{
    return std::exchange(s_answered_socket, -1);
}

bool answers()
{
    // A connection handed over by whoever started us.
    if (std::getenv("WAYLAND_SOCKET"))
        return true;
    char const* display = std::getenv("WAYLAND_DISPLAY");
    std::string path = display && *display ? display : "wayland-0";
    if (path.front() != '/') {
        char const* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || *runtime != '/')
            return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int const fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1)
        return false;
    // A socket file left behind by a compositor that is gone refuses.
    if (connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    if (s_answered_socket != -1)
        close(s_answered_socket);
    s_answered_socket = fd;
    return true;
}

} // namespace platform::wayland
