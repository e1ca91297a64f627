/*
 * Runs weston in a process object that the constructor starts, then reaches it through two values
 * that object holds: the runtime folder and the display name. Clients get both as environment
 * variables. A screenshot runs weston's own client with the same two values in a folder under the
 * runtime folder and reads back the file it leaves there.
 */
#include "tests/support/weston_session.h"

#include "tests/support/system.h"
#include "tools/read_file.h"

#include <stdexcept>

namespace test_support {

namespace fs = std::filesystem;

WestonSession::WestonSession(int output_width, int output_height)
    : m_process("weston")
{
    // No configuration of a user's, no screen lock after a while idle.
    m_process.start({ "weston", "--backend=headless-backend.so", "--use-pixman", "--no-config", "--idle-time=0",
                        "--debug", "--width=" + std::to_string(output_width), "--height=" + std::to_string(output_height) },
        {});
}

std::vector<std::pair<std::string, std::string>> WestonSession::environment() const
{
    return { { "XDG_RUNTIME_DIR", m_process.runtime_dir().string() }, { "WAYLAND_DISPLAY", m_process.display_name() } };
}

std::vector<std::uint8_t> WestonSession::screenshot() const
{
    // It writes wayland-screenshot-DATE.png into the folder it runs in.
    fs::path const folder = m_process.runtime_dir() / "screenshots";
    // Emptied before each shot, since the loop below returns the first readable file and could
    // otherwise hand back an earlier picture.
    fs::remove_all(folder);
    fs::create_directory(folder);
    CommandResult const result = run_command("cd " + shell_quoted(folder.string()) + " && XDG_RUNTIME_DIR="
        + shell_quoted(m_process.runtime_dir().string()) + " WAYLAND_DISPLAY=" + shell_quoted(m_process.display_name())
        + " weston-screenshooter");
    for (auto const& entry : fs::directory_iterator(folder)) {
        if (auto file = read_whole_file(entry.path()))
            return *file;
    }
    throw std::runtime_error("weston-screenshooter took no picture (" + std::to_string(result.exit_code) + "): " + result.output
        + "\n" + m_process.log());
}

} // namespace test_support
