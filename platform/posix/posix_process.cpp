// The running process: its executable, command line and environment.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::string module_path()
{
    // The kernel's link names the executable even when argv[0] does not.
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::string> command_line()
{
    // Read without streams: their locale set-up would cost every start.
    std::string all;
    int const file = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        char buffer[4096];
        for (ssize_t length; (length = read(file, buffer, sizeof buffer)) > 0;)
            all.append(buffer, static_cast<std::size_t>(length));
        close(file);
    }
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        arguments.emplace_back(all, start, end - start);
        start = end + 1;
    }
    return arguments;
}

std::optional<std::string> environment_variable(std::string const& name)
{
    char const* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

void exit_process(int code)
{
    // Buffered lines (the diagnostic log) still reach their files; nothing
    // else of ours runs.
    std::fflush(nullptr);
    _exit(code);
}

} // namespace platform
