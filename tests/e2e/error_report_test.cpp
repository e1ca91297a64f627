// The error report on a real X server, beyond the cases of every
// environment: its window properties and place, what the window manager may
// do to it, its modality over a window on screen, its drawing, and the
// errors that only X11 meets.
#include "diagnostic_log.h"
#include "program_fixture.h"
#include "report_layout.h"
#include "window_checks.h"

#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

namespace fs = std::filesystem;
using png_builder::Bytes;
using png_builder::Rgba;

using window_checks::open_error;

bool painted(e2e::Image const& image)
{
    return window_checks::painted(image);
}

using e2e::button_centres;
using e2e::ButtonCentres;

void write_file(fs::path const& path, Bytes const& bytes)
{
    fs::create_directories(path.parent_path());
    test_support::write_file(path, bytes);
}

class ReportTest : public ProgramTest {
protected:
    using ProgramTest::ProgramTest;

    std::optional<::Window> find_report(pid_t pid) { return environment().find_report_window(pid); }
    // Waits until the report is on screen with the keyboard focus.
    ::Window wait_for_report(pid_t pid) { return environment().wait_for_report_window(pid); }
    // The main window of the process, whether mapped or not.
    ::Window main_window_of(pid_t pid) { return environment().main_window_of(pid); }

    // The client area above the lower picture: logo(x, y) in the upper area
    // where it gives a colour, the button face everywhere else.
    void expect_upper_part(e2e::Image const& image, std::function<std::optional<std::uint32_t>(int, int)> const& logo)
    {
        window_checks::expect_upper_part(image, 0, 0, window_checks::linux_button_face, logo);
    }
};

// ---------------------------------------------------------------------------
// A missing logo: the report, its window properties and the log.

TEST_F(ReportTest, MissingLogoReportIsAModalDialogOwnedByTheUnmappedMainWindow)
{
    remove_img_folder();
    pid_t pid = start();
    ::Window report = wait_for_report(pid);
    ::Window main = main_window_of(pid);

    EXPECT_FALSE(session().viewable(main));
    EXPECT_FALSE(session().property_type(main, "WM_STATE")) << "the main window was already mapped once";
    EXPECT_EQ(session().text_property(report, "WM_NAME"), "logoview");
    auto state = session().property32(report, "_NET_WM_STATE");
    ASSERT_TRUE(state);
    EXPECT_NE(std::find(state->begin(), state->end(), static_cast<long>(session().atom("_NET_WM_STATE_MODAL"))), state->end());
    // Owned by the main window, which exists (hidden) while it is shown.
    EXPECT_EQ(session().property32(report, "WM_TRANSIENT_FOR"), std::vector<long> { static_cast<long>(main) });
    // Centred on the screen, as its owner is not on it.
    e2e::Rect const r = session().geometry(report);
    EXPECT_NEAR(r.x + r.width / 2, 1280 / 2, 40) << r;
    EXPECT_NEAR(r.y + r.height / 2, 1024 / 2, 40) << r;

    session().key("Return");
    close_and_expect_exit_code_0(session().wait_for_window("Form1", pid), pid);
}

// Minimised during start-up, the report would leave nothing of the program on
// screen. The window manager offers no maximising; openbox offers minimising
// whatever the hints ask, and the report comes straight back from it.
TEST_F(ReportTest, ReportCanBeNeitherMinimisedNorMaximised)
{
    remove_img_folder();
    pid_t pid = start();
    ::Window report = wait_for_report(pid);
    auto const has = [&](std::vector<long> const& actions, char const* name) {
        return std::find(actions.begin(), actions.end(), static_cast<long>(session().atom(name))) != actions.end();
    };
    std::vector<long> actions;
    ASSERT_TRUE(session().wait_until([&] {
        actions = session().property32(report, "_NET_WM_ALLOWED_ACTIONS").value_or(std::vector<long> {});
        return has(actions, "_NET_WM_ACTION_CLOSE");
    })) << "the window manager set no allowed actions";
    EXPECT_TRUE(has(actions, "_NET_WM_ACTION_MOVE"));
    EXPECT_FALSE(has(actions, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(has(actions, "_NET_WM_ACTION_MAXIMIZE_VERT"));
    EXPECT_FALSE(has(actions, "_NET_WM_ACTION_RESIZE"));

    e2e::MapWatch watch(session().display_name(), report);
    session().iconify(report);
    ASSERT_TRUE(session().wait_until([&] { return watch.ever_unmapped(); })) << "the window manager did not minimise it";
    EXPECT_EQ(wait_for_report(pid), report);
    EXPECT_EQ(session().property32(report, "WM_STATE").value_or(std::vector<long> { 0 })[0], NormalState);

    session().key("Escape");
    close_and_expect_exit_code_0(session().wait_for_window("Form1", pid), pid);
}

// A press that leaves its button before the release presses nothing.
TEST_F(ReportTest, ReleaseOutsideTheButtonIsNoClick)
{
    remove_img_folder();
    pid_t pid = start();
    ::Window report = wait_for_report(pid);
    auto b = button_centres(session().geometry(report));
    Display* display = session().display();
    XTestFakeMotionEvent(display, DefaultScreen(display), b.abort_x, b.y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeMotionEvent(display, DefaultScreen(display), b.abort_x, b.y - 60, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(session().running(pid));
    EXPECT_TRUE(session().viewable(report));

    session().key("Escape");
    close_and_expect_exit_code_0(session().wait_for_window("Form1", pid), pid);
}

// Without a window manager the report takes the focus itself and handles
// Alt+F4 on its own.
class WithoutWindowManager : public ReportTest {
protected:
    WithoutWindowManager()
        : ReportTest(e2e::SessionOptions { .window_manager = false })
    {
    }
};

TEST_F(WithoutWindowManager, ReportTakesTheFocusAndAltF4AnswersOk)
{
    remove_img_folder();
    pid_t pid = start();
    wait_for_report(pid);
    session().key("alt+F4");
    close_and_expect_exit_code_0(session().wait_for_window("Form1", pid), pid);
}

// The report over a window that is on screen (a bare window of the back end):
// centred on it and modal, so the window gets no close request but keeps
// repainting; afterwards the focus is back on it.
TEST_F(ReportTest, ReportOverAVisibleOwner)
{
    pid_t pid = session().launch(REPORT_PROBE);
    ::Window owner = session().wait_for_window("Owner", pid);
    ::Window report = wait_for_report(pid);
    e2e::Rect const o = session().geometry(owner);
    e2e::Rect const r = session().geometry(report);
    EXPECT_NEAR(r.x + r.width / 2, o.x + o.width / 2, 30) << r << " over " << o;
    EXPECT_NEAR(r.y + r.height / 2, o.y + o.height / 2, 30) << r << " over " << o;
    EXPECT_EQ(session().property32(report, "WM_TRANSIENT_FOR"), std::vector<long> { static_cast<long>(owner) });

    session().send_delete_window(owner);
    // Its centre gravity leaves the frame's corner to the window manager.
    XMoveWindow(session().display(), report, 700, 600);
    ASSERT_TRUE(session().wait_until([&] { return session().frame_geometry(report).x > o.x + o.width; }));
    EXPECT_TRUE(session().wait_until([&] {
        e2e::Image image = session().capture(owner);
        return image.at(o.width / 2, o.height / 2) == 0x3366CC;
    })) << "the part of the window that the report uncovered was not repainted";

    session().key("Escape");
    expect_exit_code(pid, 0);
    std::string const output = session().output(pid);
    EXPECT_NE(output.find("answer=ok "), std::string::npos) << output;
    EXPECT_NE(output.find(" close_requests=0 "), std::string::npos) << output;
    EXPECT_NE(output.find(" focus_back=1"), std::string::npos) << output;
    EXPECT_EQ(output.find(" paints=0 "), std::string::npos) << output;
}

// The dark pixels of image in [left, right) x [top, bottom): drawn text.
int dark_pixels(e2e::Image const& image, int left, int top, int right, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            std::uint32_t const pixel = image.at(x, y);
            count += ((pixel >> 16) & 0xFF) < 0x80 && ((pixel >> 8) & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80 ? 1 : 0;
        }
    }
    return count;
}

// The report's text: the message and the button labels show.
TEST_F(ReportTest, MessageAndButtonLabelsAreDrawn)
{
    pid_t pid = session().launch(REPORT_PROBE);
    ::Window report = wait_for_report(pid);
    // The text starts right of the 32-pixel icon and its margins; the
    // button strip takes the bottom 43 pixels.
    int text_pixels = 0;
    int label_pixels = 0;
    e2e::Image image;
    ASSERT_TRUE(session().wait_until([&] {
        image = session().capture(report);
        ButtonCentres const ok = button_centres({ 0, 0, image.width, image.height });
        text_pixels = dark_pixels(image, 56, 0, image.width, image.height - 43);
        // Inside the OK button, clear of its border and focus ring.
        label_pixels = dark_pixels(image, ok.ok_x - 30, ok.y - 6, ok.ok_x + 31, ok.y + 7);
        return text_pixels > 40 && label_pixels > 8;
    })) << "dark pixels: " << text_pixels << " in the text, " << label_pixels << " in the OK label";

    session().key("Escape");
    expect_exit_code(pid, 0);
    EXPECT_NE(session().output(pid).find("answer=ok "), std::string::npos) << session().output(pid);
}

// A server without RENDER cannot blend: the soft-edged logo's failure reaches
// the report, which still shows with its icon and text, and after OK the
// program goes on with the upper area empty.
class WithoutRender : public ReportTest {
protected:
    WithoutRender()
        : ReportTest(e2e::SessionOptions { .server_arguments = { "-extension", "RENDER" } })
    {
    }
};

TEST_F(WithoutRender, UnblendableLogoIsReportedAndTheProgramGoesOn)
{
    write_logo(png_builder::picture(8, 8, true, [](auto, auto) { return Rgba { 200, 10, 10, 128 }; }));
    pid_t pid = start();
    ::Window report = wait_for_report(pid);
    EXPECT_EQ(reported_messages(), std::vector<std::string> { "X11: the server cannot blend pictures (no RENDER extension)" });
    e2e::Image image;
    EXPECT_TRUE(session().wait_until([&] {
        image = session().capture(report);
        // The red of the error icon left of its cross, and the message.
        return image.at(17, 28) == 0xE81123 && dark_pixels(image, 56, 0, image.width, image.height - 43) > 40;
    })) << "the report was not drawn";

    session().key("Return");
    ::Window main = session().wait_for_window("Form1", pid);
    expect_upper_part(capture_when(main, painted), [](int, int) { return std::nullopt; });
    close_and_expect_exit_code_0(main, pid);
}

// ---------------------------------------------------------------------------
// Logo files that cannot be loaded on X11 alone.

TEST_F(ReportTest, WriteLockedLogoGivesTheOpenError)
{
    write_logo(png_builder::picture(4, 4, false, [](auto, auto) { return Rgba { 1, 2, 3, 255 }; }));
    int fd = ::open((work_dir() + "/img/logo.png").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);

    pid_t pid = start();
    wait_for_report(pid);
    EXPECT_EQ(reported_messages(), std::vector<std::string> { open_error });
    session().key("Escape");
    close_and_expect_exit_code_0(session().wait_for_window("Form1", pid), pid);
    ::close(fd);
}

TEST_F(ReportTest, LogoBesideTheProgramIsNotFoundFromAnotherFolder)
{
    fs::path const bin = session().temp_dir() + "/bin";
    fs::create_directories(bin);
    fs::copy_file(LOGOVIEW_PROGRAM, bin / "logoview");
    fs::permissions(bin / "logoview", fs::perms::owner_all);
    write_file(bin / "img/logo.png", png_builder::picture(4, 4, false, [](auto, auto) { return Rgba { 1, 2, 3, 255 }; }));
    remove_img_folder();

    pid_t pid = start((bin / "logoview").string(), work_dir());
    wait_for_report(pid);
    EXPECT_EQ(reported_messages(), std::vector<std::string> { open_error });
    session().key("Escape");
    close_and_expect_exit_code_0(session().wait_for_window("Form1", pid), pid);
}

// The logo is read once: minimising and restoring show the picture read at
// start-up even after the file has changed.
TEST_F(ReportTest, MinimiseAndRestoreDoNotReload)
{
    auto const solid = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return png_builder::picture(20, 20, false, [=](auto, auto) { return Rgba { r, g, b, 255 }; });
    };
    write_logo(solid(200, 0, 0));
    pid_t pid = start();
    ::Window main = session().wait_for_window("Form1", pid);
    capture_when(main, [](e2e::Image const& i) { return i.at(16, 16) == 0xC80000; });

    write_logo(solid(0, 0, 200));
    session().iconify(main);
    ASSERT_TRUE(session().wait_until([&] { return !session().viewable(main); }));
    session().activate(main);
    e2e::Image image = capture_when(main, painted);
    EXPECT_EQ(image.at(16, 16), 0xC80000u);
    EXPECT_EQ(image.at(35, 35), 0xC80000u);
    close_and_expect_exit_code_0(main, pid);
}

} // namespace
