// The application icon of the Windows program under Wine: the main window's
// and the application window's small and big icons are the group's 16 x 16
// and 32 x 32 images, read where Wine gives them to X, in _NET_WM_ICON (the
// Win32 side of another process cannot be asked under Wine).
#include "wine_fixture.h"

#include "ui/icon.h"

namespace {

using IconTest = WineTest;

} // namespace

TEST_F(IconTest, MainAndApplicationWindowHoldTheGroupsSmallAndBigImages)
{
    TIcon group;
    group.load_from_resource_name("MAINICON");
    ASSERT_EQ(group.entries().size(), 6u);
    auto const small_image = group.image(5);
    auto const big_image = group.image(4);
    ASSERT_TRUE(small_image && big_image);
    ASSERT_EQ(small_image->width, 16);
    ASSERT_EQ(big_image->width, 32);

    pid_t pid = start();
    wine::Win32Window main = wine().bring_into_view(main_window());
    wine::Win32Window application = application_window(main);

    for (auto const* window : { &main, &application }) {
        SCOPED_TRACE(window == &main ? "main window" : "application window");
        // Wine gives X the window's big icon, then its small one; the images
        // are compared exactly, so that neither is scaled from another size.
        ASSERT_TRUE(window->x11) << "no X window";
        std::vector<platform::IconImage> images;
        ASSERT_TRUE(x().wait_until([&] {
            auto data = x().property32(window->x11, "_NET_WM_ICON");
            if (!data)
                return false;
            images = window_checks::split_icon_property(*data);
            return true;
        })) << "no _NET_WM_ICON";
        ASSERT_EQ(images.size(), 2u);
        EXPECT_EQ(images[0], *big_image) << "the big icon is not the 32 x 32 image";
        EXPECT_EQ(images[1], *small_image) << "the small icon is not the 16 x 16 image";
    }

    close_and_expect_exit_code_0(main, pid);
}
