// A compositor that answers but offers nothing the program needs: the program
// says so in its diagnostic log and shows its window on the X server beside
// it instead.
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
// announces no globals.
class EmptyCompositor {
public:
    explicit EmptyCompositor(std::string path)
        : m_path(std::move(path))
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
            answer(client);
            close(client);
        }
    }

    static void answer(int client)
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
            std::uint32_t const reply[] = { callback, 12u << 16 | 0, 1, 1, 12u << 16 | 1, callback };
            if (send(client, reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply)
                return;
        }
    }

    std::string m_path;
    int m_listener;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

using BackendFallbackTest = ProgramTest;

} // namespace

TEST_F(BackendFallbackTest, CompositorWithoutShellLeavesTheWindowToX11)
{
    EmptyCompositor const compositor(session().temp_dir() + "/wayland-empty");
    e2e::LaunchOptions options;
    options.working_directory = work_dir();
    options.arguments = { "--debug-log=" + log_path() };
    options.environment = { { "WAYLAND_DISPLAY", session().temp_dir() + "/wayland-empty" } };
    pid_t const pid = session().launch(LOGOVIEW_PROGRAM, options);

    ::Window const window = main_window(pid);
    EXPECT_EQ(log_lines(), std::vector<std::string> { "Wayland: the compositor offers no wl_compositor 4; taking X11 instead" });
    close_and_expect_exit_code_0(window, pid);
}
