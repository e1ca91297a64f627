// The application icon on a real X server: _NET_WM_ICON on the main window
// and on the hidden application window, its group leader.
#include "program_fixture.h"
#include "window_checks.h"

#include "ui/icon.h"

namespace {

using window_checks::split_icon_property;

using IconTest = ProgramTest;

} // namespace

TEST_F(IconTest, MainWindowAndApplicationWindowCarryTheGroupsSmallAndBigImages)
{
    TIcon group;
    group.load_from_resource_name("MAINICON");
    ASSERT_EQ(group.entries().size(), 6u);
    auto const small_image = group.image(5);
    auto const big_image = group.image(4);
    ASSERT_TRUE(small_image && big_image);

    pid_t pid = start();
    ::Window window = main_window(pid);
    auto hints = session().wm_hints(window);
    ASSERT_TRUE(hints && (hints->flags & WindowGroupHint));
    ::Window application_window = hints->window_group;
    // The icon follows the window's first frame.
    EXPECT_TRUE(session().wait_until([&] {
        return session().property32(window, "_NET_WM_ICON") && session().property32(application_window, "_NET_WM_ICON");
    }));

    for (::Window carrier : { window, application_window }) {
        SCOPED_TRACE(carrier == window ? "main window" : "application window");
        EXPECT_EQ(session().property_type(carrier, "_NET_WM_ICON"), "CARDINAL");
        auto data = session().property32(carrier, "_NET_WM_ICON");
        ASSERT_TRUE(data);
        auto const images = split_icon_property(*data);
        ASSERT_GE(images.size(), 2u);
        EXPECT_EQ(images[0], *small_image) << "16 x 16 first";
        EXPECT_EQ(images[1], *big_image) << "then 32 x 32";
    }

    close_and_expect_exit_code_0(window, pid);
}
