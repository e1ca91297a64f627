// What only the Wayland back end does: its windows name the program's
// desktop entry as their app_id, it opens the keyboard's library when a
// keyboard first comes, and under a compositor that draws no window frames
// (weston) it draws its own through libdecor, loaded only then, around the
// same pixels as everywhere else.
#include "tests/e2e/window_checks.h"
#include "tests/support/files.h"
#include "tests/support/processes.h"
#include "tests/support/sway_session.h"
#include "tests/support/weston_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace {

using namespace std::chrono_literals;
using namespace window_checks;
using test_support::SwaySession;

bool maps_library(pid_t pid, std::string const& name)
{
    return test_support::read_text("/proc/" + std::to_string(pid) + "/maps").find(name) != std::string::npos;
}

// The desktop finds the icon and taskbar entry of a window through its
// app_id, which is the name of the installed desktop entry: so it is for the
// report that a missing logo brings, and for the main window after it.
TEST(WaylandAppId, NamesTheDesktopEntry)
{
    test_support::TempFolder const folder("logoview-app-id");
    SwaySession session;
    test_support::ChildProcesses processes(folder.path().string());
    test_support::LaunchOptions options;
    options.working_directory = folder.path().string();
    options.environment = session.environment();
    pid_t const pid = processes.spawn({ LOGOVIEW_PROGRAM }, options, { "DISPLAY" });
    EXPECT_EQ(session.wait_for_window("logoview").app_id, LOGOVIEW_APP_ID);
    session.key("Return");
    EXPECT_EQ(session.wait_for_window("Form1").app_id, LOGOVIEW_APP_ID) << processes.output(pid);
}

// A start with no keyboard (a headless sway's seat has none until a key is
// typed) maps no xkbcommon; the first key brings it in.
TEST(WaylandKeyboardLibrary, IsOpenedWithTheFirstKeyboard)
{
    test_support::TempFolder const logs("logoview-keyboard-library");
    SwaySession session;
    test_support::ChildProcesses processes(logs.path().string());
    test_support::LaunchOptions options;
    options.working_directory = LOGOVIEW_SOURCE_DIR;
    options.environment = session.environment();
    pid_t const pid = processes.spawn({ LOGOVIEW_PROGRAM }, options, { "DISPLAY" });
    session.wait_for_window("Form1");
    EXPECT_TRUE(maps_library(pid, "libwayland-client"));
    EXPECT_FALSE(maps_library(pid, "libxkbcommon"));

    // A key that the main window leaves alone.
    session.key("Shift_L");
    EXPECT_TRUE(SwaySession::wait_until([&] { return maps_library(pid, "libxkbcommon"); })) << processes.output(pid);
    EXPECT_TRUE(processes.running(pid)) << processes.output(pid);
}

e2e::Image image_of_png(std::vector<std::uint8_t> const& file)
{
    imaging::Picture const picture = imaging::decode_png(file);
    e2e::Image image { int(picture.width), int(picture.height), {} };
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x)
            image.pixels.push_back(rgb_at(picture, x, y));
    }
    return image;
}

// Where the client area starts on the output: where the built-in picture
// shows, pixel for pixel.
std::optional<std::pair<int, int>> find_client_area(e2e::Image const& image, imaging::Picture const& built_in)
{
    int const width = int(built_in.width);
    int const height = int(built_in.height);
    for (int top = lower_top; top + height <= image.height; ++top) {
        for (int left = lower_left; left + width <= image.width; ++left) {
            bool same = true;
            for (int y = 0; y < height && same; ++y) {
                for (int x = 0; x < width && same; ++x)
                    same = image.at(left + x, top + y) == rgb_at(built_in, std::uint32_t(x), std::uint32_t(y));
            }
            if (same)
                return std::pair { left - lower_left, top - lower_top };
        }
    }
    return std::nullopt;
}

// The program under a compositor that leaves the frame to it (environment:
// the compositor's, screenshot: its whole output): it draws its own through
// libdecor, loaded only then, around the same pixels as everywhere else.
// framed: what the compositor is to do once the frame is the program's.
void expect_own_frame_around_the_same_pixels(std::vector<std::pair<std::string, std::string>> const& environment,
    std::function<e2e::Image()> const& screenshot, std::function<void()> const& framed = [] { })
{
    Logo const& logo = *std::ranges::find_if(logos, [](Logo const& each) { return std::string(each.name) == "SoftAlpha"; });
    test_support::TempFolder const folder("logoview-own-frame");
    std::filesystem::create_directory(folder.path() / "img");
    test_support::write_file(folder.path() / "img" / "logo.png", logo.file());

    test_support::ChildProcesses processes(folder.path().string());
    test_support::LaunchOptions options;
    options.working_directory = folder.path().string();
    options.environment = environment;
    pid_t const pid = processes.spawn({ LOGOVIEW_PROGRAM }, options, { "DISPLAY" });

    imaging::Picture const built_in = built_in_picture();
    e2e::Image output;
    std::optional<std::pair<int, int>> client;
    // Until the frame stands above the client area (a compositor may answer
    // once the window is shown).
    bool const shown = test_support::CompositorProcess::wait_until([&] {
        if (maps_library(pid, "libdecor"))
            framed();
        output = screenshot();
        client = find_client_area(output, built_in);
        return client.has_value() && maps_library(pid, "libdecor") && client->second > 0
            && output.at(client->first + client_width / 2, client->second - 1) != platform::button_face_color();
    }, 10s);
    ASSERT_TRUE(shown) << "no frame of the program's own around the built-in picture\n" << processes.output(pid);
    EXPECT_TRUE(maps_library(pid, "libdecor"));

    auto const [client_x, client_y] = *client;
    std::uint32_t const face = platform::button_face_color();
    expect_upper_part(output, client_x, client_y, face, [&](int x, int y) { return logo.at(x, y, face); });
    expect_client_pixels(output, client_x, client_y + lower_top, client_height - lower_top, [&](int x, int y) {
        bool const in_picture = x >= lower_left && x < lower_left + int(built_in.width) && y < int(built_in.height);
        return in_picture ? rgb_at(built_in, std::uint32_t(x - lower_left), std::uint32_t(y)) : face;
    });
    // The frame's title bar stands right above the client area.
    ASSERT_GT(client_y, 0);
    EXPECT_NE(output.at(client_x + client_width / 2, client_y - 1), face);
    EXPECT_TRUE(processes.running(pid)) << processes.output(pid);
    EXPECT_EQ(processes.output(pid), "");
}

TEST(WestonWithoutFrames, TheProgramDrawsItsOwnFrameAroundTheSamePixels)
{
    test_support::WestonSession session(800, 600);
    expect_own_frame_around_the_same_pixels(session.environment(), [&] { return image_of_png(session.screenshot()); });
}

// The compositor offers its frames (xdg-decoration) but answers that the
// client draws its own: the program follows the answer.
TEST(SwayAnsweringClientSideFrames, TheProgramDrawsItsOwnFrameAroundTheSamePixels)
{
    SwaySession session({ .output_width = 800, .output_height = 600, .client_side_frames = true });
    expect_own_frame_around_the_same_pixels(
        session.environment(),
        [&] {
            auto const shown = session.capture_output();
            return e2e::Image { shown.width, shown.height, shown.pixels };
        },
        [&] {
            // Sway answers once the window is shown, and may then still ask
            // for the frameless size, which the frame now shares with the
            // client area: it is given the size with the title bar (24
            // pixels high from libdecor's cairo plugin).
            int const title_bar_height = 24;
            session.message(test_support::shell_quoted("[title=Form1] resize set width " + std::to_string(client_width)
                + " px height " + std::to_string(client_height + title_bar_height) + " px"));
        });
}

} // namespace
