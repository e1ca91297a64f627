/*
 * Drives a headless sway through command-line tools: swaymsg and jq for the window tree, grim for
 * pixels, wtype for keys. The constructor has to find the IPC socket first, since environment()
 * and run() both hand it on. After that the tools go through run(), which puts the session's
 * variables before the command and turns a nonzero exit code into an exception. A SwayWindow is
 * only a reading of the tree at one moment, so wait_for_window() and capture() read the tree again
 * and again until the readings agree.
 */
#include "tests/support/sway_session.h"

#include "tests/support/system.h"
#include "tools/read_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace test_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

SwaySession::SwaySession(SwayOptions options)
    : m_options(options)
    , m_process("sway")
{
    // With the default options the output becomes 1024x768 at 0,0. capture_output() relies on that
    // position: it grabs from x 0, y 0.
    std::string const config = "xwayland disable\n"
                               "output * resolution "
        + std::to_string(options.output_width) + "x" + std::to_string(options.output_height)
        + " position 0 0\n"
          // Windows where a client asks, not tiled to the output's size.
          "for_window [app_id=\".*\"] floating enable\n"
          "for_window [title=\".*\"] floating enable\n"
          // A window asking to be activated gets the focus.
          "focus_on_window_activation focus\n"
          // Alt+F4 closes the focused window, as desktop compositors bind
          // it (sway binds nothing there by default); the program, as on
          // X11, leaves that key to the desktop.
          "bindsym Mod1+F4 kill\n"
        + std::string(options.client_side_frames ? "for_window [app_id=\".*\"] border csd\n" : "");
    fs::path const config_path = m_process.runtime_dir() / "config";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // sway reads it.
    std::ofstream(config_path) << config;
    m_process.start({ "sway", "-c", config_path.string() },
        { "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman" }, [&] {
            // The socket's file alone does not show that sway answers on it, so a query has to
            // succeed as well. It uses run_command() because a failure here only means "not yet",
            // where run() would throw.
            auto const ipc = m_process.find_entry("sway-ipc.");
            if (!ipc)
                return false;
            m_ipc_socket = *ipc;
            return run_command("SWAYSOCK=" + shell_quoted(m_ipc_socket.string()) + " swaymsg -t get_outputs >/dev/null").exit_code == 0;
        });
}

std::vector<std::pair<std::string, std::string>> SwaySession::environment() const
{
    return { { "XDG_RUNTIME_DIR", runtime_dir().string() }, { "WAYLAND_DISPLAY", display_name() },
        { "SWAYSOCK", m_ipc_socket.string() } };
}

void SwaySession::enter() const
{
    for (auto const& [name, value] : environment())
        set_environment(name, value);
    // With DISPLAY left set, a client that can also speak X11 might open its window on another
    // display than this session's.
    set_environment("DISPLAY", std::nullopt);
}

bool SwaySession::wait_until(std::function<bool()> const& condition, std::chrono::milliseconds timeout)
{
    return CompositorProcess::wait_until(condition, timeout);
}

std::string SwaySession::run(std::string const& command) const
{
    // The shell gives variables written before a command to that command alone. In the pipeline of
    // windows() they reach swaymsg, the one that needs them, and not jq.
    std::string line = "XDG_RUNTIME_DIR=" + shell_quoted(runtime_dir().string()) + " WAYLAND_DISPLAY=" + shell_quoted(display_name())
        + " SWAYSOCK=" + shell_quoted(m_ipc_socket.string()) + " " + command;
    CommandResult const result = run_command(line);
    if (result.exit_code != 0)
        throw std::runtime_error("failed (" + std::to_string(result.exit_code) + "): " + command + "\n" + result.output);
    return result.output;
}

std::string SwaySession::message(std::string const& arguments) const
{
    return run("swaymsg " + arguments);
}

std::vector<SwayWindow> SwaySession::windows() const
{
    // A client's container: its client area lies at window_rect within the
    // container's rect (which holds the border and the title bar).
    std::string const filter = R"(.. | objects | select(has("app_id") and .pid != null)
        | [.id, (.app_id // ""), (.name // ""), (.rect.x + .window_rect.x), (.rect.y + .window_rect.y),
           .window_rect.width, .window_rect.height, .visible, .focused] | @tsv)";
    // The raw output of jq has real tabs between the fields, while @tsv writes a tab inside a
    // title as \t, so a title cannot add a field. A missing app_id or title becomes an empty field
    // and the count stays at nine. The position is a sum: a container at x 100 with its client
    // area 2 further in gives 102.
    std::istringstream lines(run("swaymsg -r -t get_tree | jq -r " + shell_quoted(filter)));
    std::vector<SwayWindow> result;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        if (fields.size() != 9)
            throw std::runtime_error("unexpected window line from sway: " + line);
        // Filled by position: the order of the jq array, of these fields and of SwayWindow's
        // members must change together.
        result.push_back({ std::stol(fields[0]), fields[1], fields[2], std::stoi(fields[3]), std::stoi(fields[4]),
            std::stoi(fields[5]), std::stoi(fields[6]), fields[7] == "true", fields[8] == "true" });
    }
    return result;
}

// Reads the tree afresh on each call and compares the whole title, case included; among equal
// titles the first in tree order wins.
std::optional<SwayWindow> SwaySession::find_window(std::string const& title) const
{
    for (SwayWindow const& window : windows()) {
        if (window.title == title)
            return window;
    }
    return std::nullopt;
}

SwayWindow SwaySession::wait_for_window(std::string const& title) const
{
    std::optional<SwayWindow> last;
    int same = 0;
    bool const settled = wait_until([&] {
        auto const window = find_window(title);
        // The first sighting counts 0 because last is still empty, so same reaches 3 at the fourth
        // equal reading in a row, some 60 ms later at one check every 20 ms. The comparison covers
        // all of SwayWindow: a change of focus or title starts the count again just as a move
        // does.
        same = window && window->visible && window == last ? same + 1 : 0;
        last = window;
        return same >= 3;
    });
    if (!settled)
        throw std::runtime_error("no window \"" + title + "\" settled on the output");
    // Never empty here, since same only rises while a window is found.
    return *last;
}

SwayImage SwaySession::capture(SwayWindow const& window) const
{
    // sway may still move the window (it draws a new window's frame late
    // when busy), and shows a move at its next frame: a picture counts once
    // the window is where it was taken and a second one taken there agrees.
    SwayWindow place = window;
    std::optional<SwayImage> last;
    for (int attempt = 0; attempt < 50; ++attempt) {
        SwayImage image = grab(place);
        // The tree is read after the picture was taken, so that a move during the grab shows up as
        // a different place.
        std::optional<SwayWindow> now;
        for (auto const& shown : windows())
            if (shown.id == place.id)
                now = shown;
        // Position and size alone decide here; a new title or focus does not spoil a picture.
        bool const same_place = now && now->x == place.x && now->y == place.y && now->width == place.width
            && now->height == place.height;
        if (same_place && last && last->pixels == image.pixels)
            return image;
        // A picture from a place the window has left is dropped, so two agreeing ones always come
        // from the same place. At the earliest the second attempt returns; 50 attempts with 20 ms
        // between them allow for at least a second.
        last = same_place ? std::optional(std::move(image)) : std::nullopt;
        if (now)
            place = *now;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("the window \"" + window.title + "\" did not keep still for a picture");
}

SwayImage SwaySession::capture_output() const
{
    SwayWindow output;
    output.width = m_options.output_width;
    output.height = m_options.output_height;
    return grab(output);
}

SwayImage SwaySession::grab(SwayWindow const& window) const
{
    fs::path const file = runtime_dir() / "capture.ppm";
    // The region reads "x,y WIDTHxHEIGHT", as in "10,20 300x200"; it holds a space and is
    // therefore quoted as one argument.
    run("grim -t ppm -g " + shell_quoted(std::to_string(window.x) + "," + std::to_string(window.y) + " " + std::to_string(window.width) + "x"
            + std::to_string(window.height))
        + " " + shell_quoted(file.string()));
    std::string const bytes = read_whole_file<std::string>(file).value_or("");
    // The name is the same for each picture, so the file goes at once and cannot be mistaken for a
    // later one.
    fs::remove(file);
    // P6, width, height, 255, one white space, then red, green, blue bytes.
    std::istringstream header(bytes);
    std::string magic;
    SwayImage image;
    int maximum = 0;
    header >> magic >> image.width >> image.height >> maximum;
    // The stream stops right behind the digits of 255, and one more byte is the white space. For
    // "P6\n300 200\n255\n" it stops at 14 and the pixels start at 15. Skipping white space in
    // general would be wrong, as a colour byte may have the same value.
    auto const start = static_cast<std::size_t>(header.tellg()) + 1;
    std::size_t const count = static_cast<std::size_t>(image.width) * image.height;
    // Checked before the loop, which reads three bytes a pixel without looking at the end: 300x200
    // from 15 on needs 180015 bytes.
    if (magic != "P6" || maximum != 255 || bytes.size() < start + count * 3)
        throw std::runtime_error("grim wrote no picture of the expected kind");
    auto const* data = reinterpret_cast<unsigned char const*>(bytes.data() + start);
    // The bytes 0x12, 0x34, 0x56 become 0x123456. They are read as unsigned char so that values
    // from 0x80 up do not turn negative.
    for (std::size_t i = 0; i < count; ++i, data += 3)
        image.pixels.push_back(std::uint32_t { data[0] } << 16 | std::uint32_t { data[1] } << 8 | data[2]);
    return image;
}

void SwaySession::close(SwayWindow const& window) const
{
    // The container's id picks the window whether or not it has the focus. The quotes keep the
    // shell from treating the brackets as a pattern.
    message(shell_quoted("[con_id=" + std::to_string(window.id) + "] kill"));
}

void SwaySession::key(std::string const& combination) const
{
    // A new virtual keyboard each time: keys sent before the compositor has
    // taken its keymap are lost, hence the pause first.
    std::vector<std::string> parts;
    // The last part is the key and those before it are modifiers, so combination must name at
    // least one key.
    std::istringstream in(combination);
    for (std::string part; std::getline(in, part, '+');)
        parts.push_back(part);
    std::string command = "wtype -s 100";
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        command += " -M " + shell_quoted(parts[i]);
    command += " -k " + shell_quoted(parts.back());
    // Modifiers are released in reverse order: "alt+shift+Tab" gives -M alt -M shift -k Tab -m
    // shift -m alt. For a single key i starts at 0 and the loop does not run.
    for (std::size_t i = parts.size() - 1; i-- > 0;)
        command += " -m " + shell_quoted(parts[i]);
    run(command);
}

} // namespace test_support
