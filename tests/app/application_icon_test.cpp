// The application icon: loaded from the icon group MAINICON during
// initialisation, carried by the application window and taken by the main
// window; without the group no window has an icon and nothing fails.

#include "shell_fixture.h"

#include "platform/startup.h"

namespace {

std::vector<int> sizes_of(std::vector<platform::IconImage> const& images)
{
    std::vector<int> sizes;
    for (auto const& image : images)
        sizes.push_back(image.width);
    return sizes;
}

TEST_F(ShellTest, ApplicationWindowAndMainWindowCarryTheApplicationIcon)
{
    TIcon const& icon = application().Icon();
    ASSERT_EQ(icon.entries().size(), 6u);
    // Kept until the main window's first frame is out.
    show_main_window();
    EXPECT_TRUE(platform::headless::info(application().application_window()).icon.empty());
    platform::after_first_frame(window());

    auto const carried = platform::headless::info(application().application_window()).icon;
    // Small (entry 6) and big (entry 5) first, then the others up to 64.
    ASSERT_EQ(sizes_of(carried), (std::vector<int> { 16, 32, 64, 48 }));
    EXPECT_EQ(carried[0], icon.image(5));
    EXPECT_EQ(carried[1], icon.image(4));
    EXPECT_EQ(carried[2], icon.image(2));
    EXPECT_EQ(platform::headless::info(window()).icon, carried);
}

// The program's resources without the icon group and its images.
class WithoutIconTest : public ShellTest {
private:
    // Made before the fixture's set-up starts the application.
    test_support::ResourcesWithout m_resources { { platform::ResourceType::GroupIcon, platform::ResourceType::Icon } };
};

TEST_F(WithoutIconTest, NoWindowHasAnIconAndStartingGoesOn)
{
    EXPECT_TRUE(application().initialized());
    EXPECT_TRUE(application().Icon().empty());
    EXPECT_TRUE(platform::headless::info(application().application_window()).icon.empty());

    show_main_window();
    ASSERT_NE(Form1, nullptr);
    EXPECT_TRUE(platform::headless::info(window()).visible);
    EXPECT_TRUE(platform::headless::info(window()).icon.empty());
}

} // namespace
