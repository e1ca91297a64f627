// The error report of the Windows program under Wine, beyond the cases of
// every environment: the task dialog's owner, icon, text and buttons, and
// the errors that only Windows meets.
#include "tests/e2e/diagnostic_log.h"
#include "wine_fixture.h"
#include "win32_constants.h"

#include <cstdio>

namespace {

using namespace window_checks;

std::string const instructions = "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";

class Report : public WineTest {
protected:
    // The dialog's text: the one static control that holds text.
    static std::string content(wine::Dialog const& dialog)
    {
        for (auto const& control : dialog.controls) {
            if (control.class_name == "Static" && !control.text.empty())
                return control.text;
        }
        return {};
    }

    // Watches for any showing of the main window from now until the end of
    // the test; shown_so_far() tells whether there was one.
    void watch_main_window()
    {
        m_stop_watch = work_dir() + "/stop-watch";
        m_watch = inspect_in_background({ "watch", "Window", "Form1", wine::Session::windows_path(m_stop_watch) }, "watching");
    }
    bool shown_so_far()
    {
        bool any = false;
        for (auto const& record : wine().records(m_watch))
            any |= record.kind == "shown";
        return any;
    }

    // The dialog shows the system's error icon: its icon control on the
    // screen holds the icon as the probe draws it on the same colour.
    void expect_error_icon(wine::Dialog const& dialog)
    {
        auto const icon = std::find_if(dialog.controls.begin(), dialog.controls.end(), [](auto const& c) { return c.icon; });
        ASSERT_NE(icon, dialog.controls.end()) << "no icon";
        e2e::Rect const window = x().geometry(dialog.window.x11);
        int const left = icon->rect.x - window.x;
        int const top = icon->rect.y - window.y;
        int const size = icon->rect.width;
        EXPECT_EQ(icon->rect.height, size);
        std::string seen;
        std::string expected;
        // Until the dialog has painted.
        x().wait_until([&] {
            e2e::Image const image = x().capture(dialog.window.x11);
            if (image.width < left + size || image.height < top + size)
                return false;
            char colour[16];
            std::snprintf(colour, sizeof colour, "0x%06x", image.at(left, top));
            auto drawn = wine().inspect({ "erroricon", std::to_string(size), colour });
            expected = drawn.empty() ? "" : drawn.front()["pixels"];
            seen.clear();
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    std::snprintf(colour, sizeof colour, "%06x", image.at(left + x, top + y));
                    seen += colour;
                }
            }
            return seen == expected;
        });
        EXPECT_EQ(seen, expected) << "the icon is not the system's error icon";
    }

private:
    std::string m_stop_watch;
    pid_t m_watch { -1 };
};

} // namespace

TEST_F(Report, MissingImgFolderIsReportedBeforeTheMainWindowIsShown)
{
    remove_img_folder();
    watch_main_window();
    std::string const& log = log_path();
    pid_t pid = EnvironmentTest::start();
    wine::Dialog dialog = wine().wait_dialog("logoview");

    // The main window exists, has never been shown, and owns the report.
    wine::Win32Window main = wine().wait_window("Window", "Form1", false);
    EXPECT_FALSE(main.visible);
    EXPECT_FALSE(shown_so_far()) << "the main window was shown before the report";
    diagnostic_log::expect_report_first(log, open_error);
    EXPECT_EQ(dialog.window.owner, main.handle);

    EXPECT_EQ(dialog.window.caption, "logoview");
    EXPECT_EQ(content(dialog), open_error + "." + instructions);
    expect_error_icon(dialog);

    // The dialog's own buttons, OK first and the default, with the focus.
    std::vector<std::pair<int, std::string>> buttons;
    for (auto const& control : dialog.controls) {
        if (control.class_name == "Button" && control.visible)
            buttons.emplace_back(control.id, control.text);
    }
    EXPECT_EQ(buttons, (std::vector<std::pair<int, std::string>> { { win32::IDOK, "&OK" }, { win32::IDABORT, "Abort" } }));
    EXPECT_EQ(dialog.default_id, win32::IDOK);
    EXPECT_EQ(dialog.focus_id, win32::IDOK);
    wine::Control const* ok = dialog.control(win32::IDOK);
    wine::Control const* abort = dialog.control(win32::IDABORT);
    ASSERT_TRUE(ok && abort);
    EXPECT_LT(ok->rect.x, abort->rect.x) << "OK stands left of Abort";

    x().key("Return");
    expect_main_window_with_empty_upper_area(pid);
}

// ---------------------------------------------------------------------------
// Errors that lead to the report.

TEST_F(Report, LogoHeldOpenForWritingGivesTheOpenError)
{
    write_logo(png_builder::picture(4, 4, false, [](auto, auto) { return Rgba { 1, 2, 3, 255 }; }));
    std::string const release = work_dir() + "/release";
    pid_t holder = inspect_in_background(
        { "hold", wine::Session::windows_path(work_dir() + "/img/logo.png"), wine::Session::windows_path(release) }, "holding");

    // The log named by the variable of the program's name, this time.
    std::string const& log = log_path();
    pid_t pid = EnvironmentTest::start(true);
    wine::Dialog dialog = wine().wait_dialog("logoview");
    EXPECT_EQ(content(dialog), open_error + "." + instructions);
    diagnostic_log::expect_report_first(log, open_error);
    x().key("Return");
    close_and_expect_exit_code_0(main_window(), pid);

    std::ofstream { release };
    EXPECT_TRUE(x().wait_exit(holder, std::chrono::seconds(30)));
}

// Without its layout resource the main window cannot be made: the report
// says so, and the process ends with 217 after OK.
TEST_F(Report, MissingLayoutResourceEndsWith217AfterOk)
{
    // A copy whose resource is named TFORMX: the resource directory keeps
    // names as counted UTF-16 strings.
    std::string bytes = test_support::read_raw(LOGOVIEW_EXE);
    std::string const name("\x06\0T\0F\0O\0R\0M\0\x31\0", 14);
    std::size_t const at = bytes.find(name);
    ASSERT_NE(at, std::string::npos) << "no resource named TFORM1";
    ASSERT_EQ(bytes.find(name, at + 1), std::string::npos) << "the name is there twice";
    bytes[at + 12] = 'X';
    std::string const patched = work_dir() + "/logoview.exe";
    test_support::write_raw(patched, bytes);

    pid_t pid = start(patched);
    wine::Dialog dialog = wine().wait_dialog("logoview");
    EXPECT_EQ(content(dialog),
        "Form resource TForm1 not found. For resourceless forms CreateNew constructor must be used. See the global variable "
        "RequireDerivedFormResource."
            + instructions);
    x().key("Return");
    expect_exit_code(pid, 217);
}
