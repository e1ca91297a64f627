// A compositor that answers but offers nothing the program needs, or finds a
// fault at once: the program says so in its diagnostic log and shows its
// window on the X server beside it instead.
#include "program_fixture.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

// Speaks just enough of the Wayland wire protocol to answer a round trip
// (wl_display.sync: wl_callback.done, then wl_display.delete_id), and
// announces no globals; or, when faulting, answers it with a protocol error
// of the client's first object, the registry (wl_display.error on
// wl_registry@2, code 0).
class EmptyCompositor {
public:
    EmptyCompositor(std::string path, bool faulting)
        : m_path(std::move(path))
        , m_faulting(faulting)
        , m_listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        if (bind(m_listener, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0 || listen(m_listener, 4) != 0)
            throw std::runtime_error("cannot listen at " + m_path);
        m_thread = std::thread([this] { serve(); });
    }
    ~EmptyCompositor()
    {
        m_stop = true;
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
        unlink(m_path.c_str());
    }

private:
    void serve()
    {
        while (!m_stop) {
            int const client = accept(m_listener, nullptr, nullptr);
            if (client == -1)
                return;
            answer(client, m_faulting);
            close(client);
        }
    }

    static void answer(int client, bool faulting)
    {
        std::uint32_t header[2];
        while (recv(client, header, sizeof header, MSG_WAITALL) == sizeof header) {
            std::uint32_t const size = header[1] >> 16;
            std::uint32_t arguments[16] {};
            if (size < sizeof header || size - sizeof header > sizeof arguments
                || recv(client, arguments, size - sizeof header, MSG_WAITALL) != ssize_t(size - sizeof header))
                return;
            bool const sync = header[0] == 1 && (header[1] & 0xFFFF) == 0;
            if (!sync)
                continue;
            std::uint32_t const callback = arguments[0];
            std::uint32_t const done[] = { callback, 12u << 16 | 0, 1, 1, 12u << 16 | 1, callback };
            // "no": its length with the NUL, then the bytes padded to 4.
            std::uint32_t no = 0;
            std::memcpy(&no, "no", 3);
            std::uint32_t const fault[] = { 1, 24u << 16 | 0, 2, 0, 3, no };
            bool const sent = faulting ? send(client, fault, sizeof fault, MSG_NOSIGNAL) == sizeof fault
                                       : send(client, done, sizeof done, MSG_NOSIGNAL) == sizeof done;
            if (!sent)
                return;
        }
    }

    std::string m_path;
    bool m_faulting;
    int m_listener;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

struct Compositor {
    char const* name;
    bool faulting;
    char const* logged;
};

Compositor const compositors[] = {
    { "WithoutGlobals", false, "Wayland: the compositor offers no wl_compositor 4; taking X11 instead" },
    { "WithProtocolError", true, "Wayland: protocol error 0 on wl_registry@2; taking X11 instead" },
};

void PrintTo(Compositor const& compositor, std::ostream* out)
{
    *out << compositor.name;
}

class BackendFallback : public ProgramTest, public ::testing::WithParamInterface<Compositor> { };

} // namespace

TEST_P(BackendFallback, LeavesTheWindowToX11AndSaysWhy)
{
    std::string const socket = session().temp_dir() + "/wayland-test";
    EmptyCompositor const compositor(socket, GetParam().faulting);
    e2e::LaunchOptions options;
    options.working_directory = work_dir();
    options.arguments = { "--debug-log=" + log_path() };
    options.environment = { { "WAYLAND_DISPLAY", socket } };
    pid_t const pid = session().launch(LOGOVIEW_PROGRAM, options);

    ::Window const window = main_window(pid);
    EXPECT_EQ(log_lines(), std::vector<std::string> { GetParam().logged });
    close_and_expect_exit_code_0(window, pid);
}

INSTANTIATE_TEST_SUITE_P(Compositors, BackendFallback, ::testing::ValuesIn(compositors), [](auto const& test) { return std::string(test.param.name); });
