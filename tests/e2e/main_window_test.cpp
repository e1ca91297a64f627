// The main window on a real X server, beyond the cases of every environment:
// its X properties, placement, resizing, minimising, and two programs side
// by side.
#include "program_fixture.h"
#include "window_checks.h"

#include <X11/Xatom.h>

namespace {

using window_checks::built_in_picture;
constexpr std::uint32_t button_face = window_checks::linux_button_face;
using window_checks::client_height;
using window_checks::client_width;
using window_checks::rgb_at;
using window_checks::stored_left;
using window_checks::stored_top;

using MainWindowTest = ProgramTest;

// With no window manager, nothing puts the window in a frame or moves it, so its frame and client
// area coincide and the position can be compared exactly.
class WithoutWindowManagerTest : public ProgramTest {
protected:
    WithoutWindowManagerTest()
        : ProgramTest(e2e::SessionOptions { .window_manager = false, .screen_width = 1280, .screen_height = 1024 })
    {
    }
};

} // namespace

// The expected title "viewer" can come only from the copy's file name; run under its usual name,
// the program could pass with a fixed title.
TEST_F(MainWindowTest, TitleClassAndGroupCarryTheApplicationTitle)
{
    // A copy under another name takes that name as its application title.
    std::string const viewer = session().temp_dir() + "/viewer";
    std::filesystem::copy_file(LOGOVIEW_PROGRAM, viewer);
    // This replaces the copied permissions with read, write and execute for the owner, so the copy
    // can be started whatever bits the source had.
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    pid_t pid = start(viewer);
    ::Window window = main_window(pid);

    EXPECT_EQ(session().text_property(window, "WM_NAME"), "Form1");
    EXPECT_EQ(session().text_property(window, "_NET_WM_NAME"), "Form1");
    EXPECT_EQ(session().property_type(window, "_NET_WM_NAME"), "UTF8_STRING");
    EXPECT_EQ(session().class_hint(window), (std::pair<std::string, std::string>("viewer", "viewer")));
    EXPECT_EQ(session().text_property(window, "WM_ICON_NAME"), "viewer");
    EXPECT_EQ(session().property_type(window, "WM_TRANSIENT_FOR"), std::nullopt) << "an owner relation would hide it from taskbars";

    // The group leader is the hidden application window with the title.
    auto hints = session().wm_hints(window);
    // Without WindowGroupHint the window_group field has no meaning, so the test stops here rather
    // than query an arbitrary window.
    ASSERT_TRUE(hints && (hints->flags & WindowGroupHint));
    ::Window leader = hints->window_group;
    EXPECT_NE(leader, window);
    EXPECT_EQ(session().property32(window, "WM_CLIENT_LEADER"), std::vector<long> { static_cast<long>(leader) });
    EXPECT_EQ(session().text_property(leader, "_NET_WM_NAME"), "viewer");
    EXPECT_EQ(session().text_property(leader, "WM_NAME"), "viewer");
    EXPECT_FALSE(session().viewable(leader));

    close_and_expect_exit_code_0(window, pid);
}

// The size is read from the window but the position from its hints: a window manager may shift the
// client area to make room for a frame, while the hints keep what the program asked for.
TEST_F(MainWindowTest, ClientSizeAndPlacementHints)
{
    pid_t pid = start();
    ::Window window = main_window(pid);
    e2e::Rect client = session().geometry(window);
    EXPECT_EQ(client.width, client_width);
    EXPECT_EQ(client.height, client_height);

    auto hints = session().normal_hints(window);
    ASSERT_TRUE(hints);
    EXPECT_TRUE(hints->flags & USPosition);
    EXPECT_TRUE(hints->flags & PPosition);
    EXPECT_TRUE(hints->flags & PWinGravity);
    EXPECT_EQ(hints->win_gravity, NorthWestGravity);
    EXPECT_EQ(hints->x, stored_left);
    EXPECT_EQ(hints->y, stored_top);
    EXPECT_FALSE(hints->flags & PMinSize) << "no minimum size";
    EXPECT_FALSE(hints->flags & PMaxSize);

    close_and_expect_exit_code_0(window, pid);
}

TEST_F(WithoutWindowManagerTest, WindowStandsExactlyAtItsStoredPosition)
{
    pid_t pid = start();
    ::Window window = main_window(pid);
    EXPECT_EQ(session().frame_geometry(window), (e2e::Rect { stored_left, stored_top, client_width, client_height }));
    close_and_expect_exit_code_0(window, pid);
}

// The picture's top-left pixel stays at (16, 224) at both sizes, so subtracting that maps a window
// pixel to the picture. The last pixel of the 150 x 300 window, (149, 299), gives 149 - 16 = 133
// and 299 - 224 = 75.
TEST_F(MainWindowTest, ResizingLeavesTheAreasInPlace)
{
    imaging::Picture const built_in = built_in_picture();
    pid_t pid = start();
    ::Window window = main_window(pid);
    capture_painted(window);

    // Smaller than the areas: the picture is cut at the client edge.
    session().resize_window(window, 150, 300);
    e2e::Image small;
    // The resize and the repaint arrive asynchronously, so captures repeat until one fits. It
    // stays in small, and the checks below read that same capture.
    EXPECT_TRUE(session().wait_until([&] {
        small = session().capture(window);
        return small.at(149, 299) == rgb_at(built_in, 133, 75);
    })) << "the cut picture did not show";
    EXPECT_EQ(small.at(16, 224), rgb_at(built_in, 0, 0));
    EXPECT_EQ(small.at(15, 224), button_face);
    EXPECT_EQ(small.at(100, 100), button_face);

    // Larger: all added space shows the button face.
    session().resize_window(window, 600, 700);
    e2e::Image large;
    EXPECT_TRUE(session().wait_until([&] {
        large = session().capture(window);
        // (199, 404) is the last picture pixel, 183 across and 180 down. Column 200 and row 405,
        // checked below, are the first past it, so the area drawn is 184 x 181.
        return large.at(199, 404) == rgb_at(built_in, 183, 180) && large.at(599, 699) == button_face;
    })) << "the enlarged window did not repaint";
    EXPECT_EQ(large.at(16, 224), rgb_at(built_in, 0, 0));
    EXPECT_EQ(large.at(200, 300), button_face);
    EXPECT_EQ(large.at(16, 405), button_face);
    EXPECT_EQ(large.at(400, 300), button_face);

    close_and_expect_exit_code_0(window, pid);
}

TEST_F(MainWindowTest, MinimiseAndRestoreKeepPlaceAndSize)
{
    imaging::Picture const built_in = built_in_picture();
    pid_t pid = start();
    ::Window window = main_window(pid);
    capture_painted(window);
    e2e::Rect before = session().frame_geometry(window);

    session().iconify(window);
    // Minimising is asynchronous: activating before the window is really gone could pass without
    // any restore having happened.
    ASSERT_TRUE(session().wait_until([&] { return !session().viewable(window); })) << "not minimised";
    session().activate(window);
    ASSERT_TRUE(session().viewable(window));
    // The window manager may animate the restore; it ends where it began.
    EXPECT_TRUE(session().wait_until([&] { return session().frame_geometry(window) == before; }))
        << "now at " << ::testing::PrintToString(session().frame_geometry(window));
    // The right place and size do not prove the content is back, so the picture's corner is polled
    // until it is drawn again.
    EXPECT_TRUE(session().wait_until([&] { return session().capture(window).at(16, 224) == rgb_at(built_in, 0, 0); }));
    EXPECT_TRUE(session().running(pid));

    close_and_expect_exit_code_0(window, pid);
}

// Both programs start before either window is awaited, so their start-ups overlap. Closing the
// first while the second runs then shows that the end of one leaves the other alone.
TEST_F(MainWindowTest, TwoInstancesRunIndependently)
{
    pid_t first = start();
    pid_t second = start();
    ::Window first_window = main_window(first);
    ::Window second_window = main_window(second);
    EXPECT_NE(first_window, second_window);

    close_and_expect_exit_code_0(first_window, first);
    EXPECT_TRUE(session().running(second));
    EXPECT_TRUE(session().viewable(second_window));
    close_and_expect_exit_code_0(second_window, second);
}
