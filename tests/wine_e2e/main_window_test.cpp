// The main window and the application window of the Windows program under
// Wine: what the Win32 side holds (caption, rectangles, styles, owner,
// class) and what the screen shows (the built-in picture on the button face,
// the logos).
#include "wine_fixture.h"

#include "win32_constants.h"

namespace {

using namespace window_checks;

using MainWindow = WineTest;

} // namespace

TEST_F(MainWindow, CaptionPlacementStylesAndOwner)
{
    pid_t pid = start();
    wine::Win32Window main = main_window();
    EXPECT_EQ(main.caption, "Form1");
    EXPECT_EQ(main.class_name, "Window");
    EXPECT_EQ(main.client.width, client_width);
    EXPECT_EQ(main.client.height, client_height);
    EXPECT_EQ(main.outer.x, stored_left);
    EXPECT_EQ(main.outer.y, stored_top);
    EXPECT_EQ(main.style, win32::WS_CAPTION | win32::WS_THICKFRAME | win32::WS_SYSMENU | win32::WS_MINIMIZEBOX | win32::WS_MAXIMIZEBOX
            | win32::WS_CLIPCHILDREN | win32::WS_CLIPSIBLINGS | win32::WS_VISIBLE)
        << std::hex << main.style;
    // The system adds the window edge to every window with a sizing frame.
    EXPECT_EQ(main.ex_style, win32::WS_EX_CONTROLPARENT | win32::WS_EX_WINDOWEDGE) << std::hex << main.ex_style;

    wine::Win32Window application = application_window(main);
    EXPECT_EQ(application.class_name, "Window");
    EXPECT_EQ(application.caption, "logoview");
    EXPECT_EQ(application.style, win32::WS_POPUP | win32::WS_CLIPSIBLINGS | win32::WS_SYSMENU | win32::WS_MINIMIZEBOX | win32::WS_VISIBLE)
        << std::hex << application.style;
    EXPECT_EQ(application.owner, "0x0");
    EXPECT_EQ(application.image, main.image);
    EXPECT_EQ(application.outer, (e2e::Rect { 0, 0, 0, 0 }));

    close_and_expect_exit_code_0(main, pid);
}

TEST_F(MainWindow, ShowsTheBuiltInPictureOnTheSystemsButtonFace)
{
    std::uint32_t const face = button_face();
    EXPECT_EQ(face, wine::differences::button_face);
    pid_t pid = start();
    wine::Win32Window main = main_window();
    int client_x = 0;
    int client_y = 0;
    e2e::Image image = capture_painted(main, client_x, client_y);
    expect_built_in_on_face(image, client_x, client_y, face);
    close_and_expect_exit_code_0(main, pid);
}

// A copy under another name takes that name as its application title: the
// application window, which holds the one taskbar entry, carries it, while
// the main window stays "Form1" and stays off the taskbar.
TEST_F(MainWindow, CopyNamedViewerCarriesItsNameOnTheApplicationWindow)
{
    std::string const viewer = work_dir() + "/viewer.exe";
    std::filesystem::copy_file(LOGOVIEW_EXE, viewer);
    pid_t pid = start(viewer);
    wine::Win32Window main = main_window();
    EXPECT_EQ(main.caption, "Form1");
    wine::Win32Window application = application_window(main);
    EXPECT_EQ(application.class_name, "Window");
    EXPECT_EQ(application.caption, "viewer");

    // Taskbar entries, as X window managers read them: the program's
    // managed windows that do not ask to be skipped.
    main = wine().bring_into_view(main);
    Atom const skip = x().atom("_NET_WM_STATE_SKIP_TASKBAR");
    int entries = 0;
    std::vector<std::string> where;
    ASSERT_TRUE(x().wait_until([&] {
        auto clients = x().property32(DefaultRootWindow(x().display()), "_NET_CLIENT_LIST");
        entries = 0;
        where.clear();
        for (long client : clients.value_or(std::vector<long> {})) {
            auto owner = x().property32(client, "_NET_WM_PID");
            if (!owner || owner->empty() || (*owner)[0] != pid)
                continue;
            auto state = x().property32(client, "_NET_WM_STATE").value_or(std::vector<long> {});
            if (std::find(state.begin(), state.end(), static_cast<long>(skip)) == state.end()) {
                ++entries;
                where.push_back(x().text_property(client, "_NET_WM_NAME").value_or("?"));
            }
        }
        return entries == 1;
    })) << entries << " taskbar entries: " << ::testing::PrintToString(where);
    EXPECT_EQ(where, std::vector<std::string> { "viewer" });

    close_and_expect_exit_code_0(main, pid);
}

class LogoDrawing : public WineTest, public ::testing::WithParamInterface<Logo> { };

TEST_P(LogoDrawing, UpperAreaShowsTheLogoClippedOnTheButtonFace)
{
    Logo const& logo = GetParam();
    write_logo(logo.file());
    std::uint32_t const face = button_face();
    pid_t pid = start();
    wine::Win32Window main = main_window();
    int client_x = 0;
    int client_y = 0;
    e2e::Image image = capture_painted(main, client_x, client_y);
    expect_upper_part(image, client_x, client_y, face, [&](int x, int y) { return logo.at(x, y, face); });
    close_and_expect_exit_code_0(main, pid);
}

INSTANTIATE_TEST_SUITE_P(Logos, LogoDrawing, ::testing::ValuesIn(logos), [](auto const& test) { return std::string(test.param.name); });
