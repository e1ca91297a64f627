#include "tests/support/desktop_session.h"

#include <filesystem>

namespace test_support {

namespace fs = std::filesystem;

namespace {

std::string size_text(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

DesktopSession::DesktopSession(Desktop desktop, std::string const& x_display, int output_width, int output_height)
    : m_process(desktop == Desktop::Gnome ? "mutter" : "kwin")
{
    std::string const socket = "wayland-0";
    std::string const home = "HOME=" + m_process.runtime_dir().string();
    if (desktop == Desktop::Gnome) {
        // Mutter renders with OpenGL only: Mesa's software renderer, on a
        // server with GLX. No X11 clients, hence no Xwayland.
        m_process.start({ "dbus-run-session", "--", "mutter", "--nested", "--wayland", "--no-x11", "--wayland-display=" + socket },
            { "DISPLAY=" + x_display, home, "LIBGL_ALWAYS_SOFTWARE=1",
                "MUTTER_DEBUG_DUMMY_MODE_SPECS=" + size_text(output_width, output_height) });
        return;
    }
    // Debian's kwin_wayland carries a file capability, and exec refuses such
    // a file inside a container: a copy carries none.
    fs::path const kwin = m_process.runtime_dir() / "kwin_wayland";
    fs::copy_file("/usr/bin/kwin_wayland", kwin);
    fs::permissions(kwin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
    // KWIN_COMPOSE=Q: its software renderer (QPainter).
    m_process.start({ "dbus-run-session", "--", kwin.string(), "--x11-display", x_display, "--width", std::to_string(output_width),
                        "--height", std::to_string(output_height), "--socket", socket, "--no-lockscreen" },
        { home, "KWIN_COMPOSE=Q" });
}

std::vector<std::pair<std::string, std::string>> DesktopSession::environment() const
{
    return { { "XDG_RUNTIME_DIR", m_process.runtime_dir().string() }, { "WAYLAND_DISPLAY", m_process.display_name() } };
}

} // namespace test_support
