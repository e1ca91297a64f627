// The error report in every environment: it comes up before the main window
// is shown, each way of answering it and the exit codes, the diagnostic log
// it leaves, and the logo files that lead to it.
#include "environment_test.h"

namespace {

using namespace window_checks;
using diagnostic_log::expect_report_first;

using ErrorReport = EnvironmentTest;

} // namespace

TEST_F(ErrorReport, MissingLogoIsReportedBeforeTheMainWindowIsShown)
{
    // The fixture has already put an empty logo.png there, which counts as no logo and brings up
    // no report, so the folder has to go for the open error to occur.
    remove_img_folder();
    pid_t pid = start();
    e2e::WindowId const report = env().wait_for_report(pid);
    EXPECT_EQ(env().title(report), "logoview");
    EXPECT_FALSE(env().main_window_shown(pid));
    // The log is read while the report still waits for its answer, so the message and the stack
    // trace must be written before the user reacts.
    expect_report_first(log_path(), open_error);

    env().key("Return");
    expect_main_window_with_empty_upper_area(pid);
    // The whole list is compared after the program has ended, so a second report during the run
    // would fail here too.
    EXPECT_EQ(reported_messages(), std::vector<std::string> { open_error });
}

// The log named by the variable of the program's name instead of the
// command line.
TEST_F(ErrorReport, DiagnosticLogNamedByTheVariable)
{
    remove_img_folder();
    // With true the log path goes only into the logoview_debuglog variable and the command line
    // stays empty, so lines in the log prove that the variable was read.
    pid_t pid = start(true);
    env().wait_for_report(pid);
    expect_report_first(log_path(), open_error);
    env().key("Return");
    close_and_expect_exit_code_0(env().main_window(pid), pid);
}

// ---------------------------------------------------------------------------
// Every way of answering.

namespace {

// One way of answering the report. The actions are plain function pointers, so the lambdas in the
// table capture nothing and get what they need as arguments.
struct Answer {
    char const* name;
    void (*act)(e2e::Environment& env, e2e::WindowId const& report);
    // True when the way ends on Abort: the program must then exit with code 0 without showing its
    // main window. False stands for OK.
    bool abort;
    // What the way needs that not every environment has.
    std::optional<e2e::Ability> needs;
};

void keys(e2e::Environment& env, std::initializer_list<char const*> combinations)
{
    for (char const* combination : combinations)
        env.key(combination);
}

using e2e::Ability;
using e2e::ReportButton;

// The key rows expect the focus to start on OK and to move between two buttons, wrapping at the
// ends. One move (Tab, shift+Tab or Right) therefore lands on Abort, two Tabs are back on OK, and
// Down, Left, Down goes Abort, OK, Abort.
Answer const answers[] = {
    { "Return", [](e2e::Environment& e, e2e::WindowId const&) { keys(e, { "Return" }); }, false, {} },
    { "Space", [](e2e::Environment& e, e2e::WindowId const&) { keys(e, { "space" }); }, false, {} },
    { "Escape", [](e2e::Environment& e, e2e::WindowId const&) { keys(e, { "Escape" }); }, false, Ability::EscapeAnswersReport },
    { "AltF4", [](e2e::Environment& e, e2e::WindowId const&) { keys(e, { "alt+F4" }); }, false, {} },
    { "AltO", [](e2e::Environment& e, e2e::WindowId const&) { keys(e, { "alt+o" }); }, false, {} },
    { "CloseBox", [](e2e::Environment& e, e2e::WindowId const& report) { e.request_close(report); }, false, {} },
    { "ClickOk", [](e2e::Environment& e, e2e::WindowId const& report) { e.click_report_button(report, ReportButton::Ok); }, false,
        Ability::Click },
    { "TabTabReturn", [](e2e::Environment& e, e2e::WindowId const&) { keys(e, { "Tab", "Tab", "Return" }); }, false, {} },
    { "TabReturn", [](e2e::Environment& e, e2e::WindowId const&) { keys(e, { "Tab", "Return" }); }, true, {} },
    { "TabSpace", [](e2e::Environment& e, e2e::WindowId const&) { keys(e, { "Tab", "space" }); }, true, {} },
    { "ShiftTabSpace", [](e2e::Environment& e, e2e::WindowId const&) { keys(e, { "shift+Tab", "space" }); }, true, {} },
    { "RightReturn", [](e2e::Environment& e, e2e::WindowId const&) { keys(e, { "Right", "Return" }); }, true, {} },
    { "DownLeftDownReturn", [](e2e::Environment& e, e2e::WindowId const&) { keys(e, { "Down", "Left", "Down", "Return" }); }, true, {} },
    { "ClickAbort", [](e2e::Environment& e, e2e::WindowId const& report) { e.click_report_button(report, ReportButton::Abort); }, true,
        Ability::Click },
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Answer; without it a failure would print the raw bytes of the struct.
void PrintTo(Answer const& answer, std::ostream* out)
{
    *out << answer.name;
}

// EnvironmentTest is already a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Answering : public EnvironmentTest, public ::testing::WithParamInterface<Answer> { };

} // namespace

TEST_P(Answering, OkShowsTheMainWindowAbortEndsAtOnce)
{
    // Skipping comes before the start, so no program is left waiting at a report that this
    // environment cannot answer.
    if (GetParam().needs) {
        if (auto why = env().lacks(*GetParam().needs))
            GTEST_SKIP() << *why;
    }
    remove_img_folder();
    pid_t pid = start();
    e2e::WindowId const report = env().wait_for_report(pid);
    // The watch must begin before the answer is given. Begun afterwards, it could miss a main
    // window that came up briefly and vanished with the process.
    auto const watch = env().watch_main_window(pid);

    GetParam().act(env(), report);

    if (GetParam().abort) {
        expect_exit_code(pid, 0);
        EXPECT_FALSE(watch->ever_shown()) << "the main window came on the screen after Abort";
    } else {
        // main_window returns only once the window is shown, and by then the report must be gone.
        e2e::WindowId const main = env().main_window(pid);
        EXPECT_FALSE(env().exists(report)) << "the report is still there";
        e2e::Image const image = capture_painted(main);
        expect_upper_part(image, 0, 0, env().button_face(), [](int, int) { return std::nullopt; });
        close_and_expect_exit_code_0(main, pid);
    }
    EXPECT_EQ(reported_messages(), std::vector<std::string> { open_error });
}

// GoogleTest allows only letters, digits and underscores in these names and wants them unique,
// hence "AltF4" and not "alt+F4".
INSTANTIATE_TEST_SUITE_P(Ways, Answering, ::testing::ValuesIn(answers), [](auto const& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// Logo files that cannot be loaded: the decoder's text in the report, and
// after OK the program goes on with the upper area empty.

namespace {

struct BadLogo {
    char const* name;
    // A function, so the bytes are built when the test runs and not during static initialisation.
    Bytes (*content)();
    char const* message;
};

BadLogo const bad_logos[] = {
    { "Text", [] { return Bytes { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '\n' }; }, "Wrong image format" },
    { "DamagedCrc",
        [] {
            Bytes png = png_builder::picture(4, 4, false, [](auto, auto) { return Rgba { 1, 2, 3, 255 }; });
            // XOR with 0xFF changes any value (0x82 becomes 0x7D), so the checksum is sure to
            // mismatch while the picture data stay intact.
            png.back() ^= 0xFF;  // the last byte of IEND's CRC
            return png;
        },
        "CRC check failed" },
};

void PrintTo(BadLogo const& logo, std::ostream* out)
{
    *out << logo.name;
}

class CorruptLogo : public EnvironmentTest, public ::testing::WithParamInterface<BadLogo> { };

} // namespace

TEST_P(CorruptLogo, ReportsTheDecoderText)
{
    // Replaces the fixture's empty file, and must happen before the start because the program
    // reads its logo then.
    write_logo(GetParam().content());
    pid_t pid = start();
    env().wait_for_report(pid);
    expect_report_first(log_path(), GetParam().message);
    env().key("Return");
    expect_main_window_with_empty_upper_area(pid);
    EXPECT_EQ(reported_messages(), std::vector<std::string> { GetParam().message });
}

INSTANTIATE_TEST_SUITE_P(Files, CorruptLogo, ::testing::ValuesIn(bad_logos), [](auto const& test) { return std::string(test.param.name); });
