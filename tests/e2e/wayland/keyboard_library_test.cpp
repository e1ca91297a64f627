// The keyboard's library is opened when a keyboard first comes, not at
// start: a start with no keyboard (a headless compositor's seat has none
// until a key is typed) maps no xkbcommon, and the first key brings it in.
#include "tests/support/files.h"
#include "tests/support/processes.h"
#include "tests/support/sway_session.h"
#include "tests/support/system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using test_support::SwaySession;

bool maps_library(pid_t pid, std::string const& name)
{
    return test_support::read_text("/proc/" + std::to_string(pid) + "/maps").find(name) != std::string::npos;
}

TEST(WaylandKeyboardLibrary, IsOpenedWithTheFirstKeyboard)
{
    std::string const temp_dir = test_support::make_temp_folder("logoview-keyboard-library").string();
    SwaySession session;
    {
        test_support::ChildProcesses processes(temp_dir);
        test_support::LaunchOptions options;
        options.working_directory = LOGOVIEW_SOURCE_DIR;
        options.environment = session.environment();
        pid_t const pid = processes.spawn({ LOGOVIEW_PROGRAM }, options, { "DISPLAY" });
        session.wait_for_window("Form1");
        EXPECT_TRUE(maps_library(pid, "libwayland-client"));
        EXPECT_FALSE(maps_library(pid, "libxkbcommon"));

        // A key that the main window leaves alone.
        session.key("Shift_L");
        EXPECT_TRUE(SwaySession::wait_until([&] { return maps_library(pid, "libxkbcommon"); }))
            << processes.output(pid);
        EXPECT_TRUE(processes.running(pid)) << processes.output(pid);
    }
    std::filesystem::remove_all(temp_dir);
}

} // namespace
