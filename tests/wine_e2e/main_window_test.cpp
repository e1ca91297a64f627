// The main window and the application window of the Windows program under
// Wine, beyond the cases of every environment: what the Win32 side holds
// (caption, rectangles, styles, owner, class) and the taskbar entry.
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

// The program paints with the system's button face (the cases compare the
// pixels with it), which is Wine's own colour here.
TEST_F(MainWindow, SystemsButtonFaceIsWines)
{
    EXPECT_EQ(button_face(), wine::differences::button_face);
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
