// Minimising the Windows program under Wine sends its application window to
// the taskbar; restoring that window by any route, from another program,
// brings the main window back.
#include "wine_fixture.h"

#include <chrono>
#include <thread>

namespace {

struct Route {
    char const* name;
    char const* how;  // the probe's show command
};

Route const routes[] = {
    { "WindowMenu", "menurestore" },
    { "ShowWindow", "restore" },
    { "OpenIcon", "openicon" },
};

void PrintTo(Route const& route, std::ostream* out)
{
    *out << route.name;
}

constexpr std::uint32_t minimized_style = 0x20000000;  // WS_MINIMIZE

class Restoring : public WineTest, public ::testing::WithParamInterface<Route> {
protected:
    // Whether the window comes to be visible (or hidden) within a few
    // seconds.
    bool becomes_visible(wine::Win32Window const& window, bool visible)
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (wine().refresh(window).visible != visible) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
};

} // namespace

TEST_P(Restoring, MainWindowComesBack)
{
    pid_t pid = start();
    wine::Win32Window const main = main_window();
    wine::Win32Window const application = application_window(main);
    wine().inspect({ "show", main.handle, "minimize" });
    ASSERT_TRUE(becomes_visible(main, false)) << "the main window stayed after minimising";
    EXPECT_TRUE(wine().refresh(application).style & minimized_style);

    wine().inspect({ "show", application.handle, GetParam().how });
    EXPECT_TRUE(becomes_visible(main, true)) << "no main window after the restore";
    wine::Win32Window const restored = wine().refresh(application);
    EXPECT_FALSE(restored.style & minimized_style);
    EXPECT_TRUE(restored.visible);
    close_and_expect_exit_code_0(main, pid);
}

INSTANTIATE_TEST_SUITE_P(Routes, Restoring, ::testing::ValuesIn(routes), [](auto const& test) { return std::string(test.param.name); });
