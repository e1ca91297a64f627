// Which back end the Linux program takes at start, from the environment
// alone: a listening socket in a scratch runtime folder stands for the
// compositor, and no X server is needed to tell that X11 was chosen.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/files.h"
#include "tests/support/system.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace {

using test_support::set_environment;

// A unix socket bound at path; listening, or left as a compositor that
// ended would leave it.
class Socket {
public:
    Socket(std::string const& path, bool listening)
        : m_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (bind(m_fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0
            || (listening && listen(m_fd, 1) != 0))
            throw std::runtime_error("cannot make the socket " + path);
    }
    ~Socket() { close(m_fd); }
    Socket(Socket const&) = delete;
    Socket& operator=(Socket const&) = delete;

private:
    int m_fd;
};

struct ChoiceCase {
    char const* name;
    // A socket in the runtime folder by that name, if any; "/" before it:
    // WAYLAND_DISPLAY names it by its whole path.
    std::optional<std::string> socket;
    bool listening { true };
    std::optional<std::string> wayland_display;
    std::optional<std::string> display;
    std::string expected;
};

void PrintTo(ChoiceCase const& choice, std::ostream* out)
{
    *out << choice.name;
}

// The window systems' libraries that this process has loaded, by name.
std::string window_system_libraries()
{
    std::istringstream maps(test_support::read_text("/proc/self/maps"));
    std::set<std::string> loaded;
    for (std::string line; std::getline(maps, line);) {
        for (char const* library : { "libwayland-client", "libxkbcommon", "libxcb", "libdecor" }) {
            if (line.find(library) != std::string::npos)
                loaded.insert(line.substr(line.rfind('/') + 1));
        }
    }
    std::string names;
    for (std::string const& name : loaded)
        names += name + " ";
    return names;
}

ChoiceCase const s_cases[] = {
    { "WaylandOnly", "wayland-0", true, std::nullopt, std::nullopt, "Wayland" },
    { "WaylandBesideX11", "wayland-1", true, "wayland-1", ":99", "Wayland" },
    { "WaylandByPath", "wayland-7", true, "/", ":99", "Wayland" },
    { "WaylandDisplayNamesNoSocket", "wayland-0", true, "wayland-5", ":99", "X11" },
    { "CompositorGone", "wayland-0", false, std::nullopt, ":99", "X11" },
    { "X11Only", std::nullopt, true, std::nullopt, ":99", "X11" },
};

class BackendChoiceTest : public ::testing::TestWithParam<ChoiceCase> {
protected:
    void SetUp() override
    {
        set_environment("WAYLAND_SOCKET", std::nullopt);
        set_environment("XDG_RUNTIME_DIR", test_support::utf8(m_runtime.path()));
    }

    test_support::TempFolder m_runtime { "runtime" };
};

TEST_P(BackendChoiceTest, TakesTheFirstThatAnswers)
{
    ChoiceCase const& choice = GetParam();
    std::optional<Socket> socket;
    std::string const socket_path = choice.socket ? test_support::utf8(m_runtime.path() / *choice.socket) : "";
    if (choice.socket)
        socket.emplace(socket_path, choice.listening);
    std::optional<std::string> wayland_display = choice.wayland_display;
    if (wayland_display == "/")
        wayland_display = socket_path;
    set_environment("WAYLAND_DISPLAY", wayland_display);
    set_environment("DISPLAY", choice.display);
    std::string const before = window_system_libraries();
    EXPECT_STREQ(platform::choose_backend()->name(), choice.expected.c_str());
    // Choosing loads no window system's library: the one chosen opens its
    // own when it starts.
    EXPECT_EQ(window_system_libraries(), before);
}

INSTANTIATE_TEST_SUITE_P(Environments, BackendChoiceTest, ::testing::ValuesIn(s_cases),
    [](auto const& entry) { return std::string(entry.param.name); });

// Without a compositor or an X server, the start fails as it always has:
// X11's error for the display it could not open.
TEST(BackendChoice, WithoutAnyDisplayX11SaysWhatIsMissing)
{
    test_support::TempFolder runtime { "runtime" };
    set_environment("WAYLAND_SOCKET", std::nullopt);
    set_environment("XDG_RUNTIME_DIR", test_support::utf8(runtime.path()));
    set_environment("WAYLAND_DISPLAY", std::nullopt);
    set_environment("DISPLAY", std::nullopt);
    auto backend = platform::choose_backend();
    ASSERT_STREQ(backend->name(), "X11");
    try {
        backend->initialize();
        FAIL() << "started without any display";
    } catch (platform::Error const& error) {
        EXPECT_EQ(error.message, "X11: cannot open display \"\"");
    }
}

} // namespace
