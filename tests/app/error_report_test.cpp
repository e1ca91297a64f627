// The application-wide error report on the headless back end: what is
// logged, what is shown and with which owner, and how each answer and each
// early end comes out.
#include "shell_fixture.h"

#include "app/debug_log.h"
#include "app/program.h"
#include "ui/exception.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <new>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using platform::headless::shown_dialogs;

// A class derived from EAbort, to show that the silent treatment covers descendants too.
LOGOVIEW_EXCEPTION_CLASS(EQuietAbort, EAbort);

// Follows the message in the dialog text; for an empty message it is the whole text.
std::string const instructions = "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";
std::string const another_exception
    = "TApplication.HandleException: there was another exception during showing the first exception";

// Whether lines[at] starts a stack trace with at least one address line.
bool stack_trace_at(std::vector<std::string> const& lines, std::size_t at)
{
    // Static, so the pattern is compiled once. The bounds check below comes first because a trace
    // heading may be the log's last line.
    static std::regex const address("  \\$[0-9A-F]{16}");
    return at + 1 < lines.size() && lines[at] == "  Stack trace:" && std::regex_match(lines[at + 1], address);
}

// The log without the address lines of its stack traces.
std::vector<std::string> without_addresses(std::vector<std::string> const& lines)
{
    std::vector<std::string> kept;
    for (auto const& line : lines) {
        // Addresses change from run to run and so does their number; the headings stay, so exact
        // comparisons still show where a trace was written.
        if (!line.starts_with("  $"))
            kept.push_back(line);
    }
    return kept;
}

// Raises the error inside a guard, as an event handler's failure reaches the
// report.
template<typename Error>
void report(Error error, TObject* sender = nullptr)
{
    // The thrown type is exactly that of the argument, so report(42) throws an int.
    // HandleException is not handed the error, so it has to be called inside the catch block,
    // while the error is still the current exception.
    try {
        throw error;
    } catch (...) {
        Application->HandleException(sender);
    }
}

class ErrorReportTest : public ShellTest {
protected:
    std::vector<std::string> log_lines() const { return work_folder().log_lines(); }
};

// A message as thrown and the text expected before the instructions.
struct FullStopCase {
    char const* message;
    char const* report_text;
};

class FullStop : public ErrorReportTest, public testing::WithParamInterface<FullStopCase> { };

TEST_P(FullStop, DialogShowsTheMessageWithOneFullStop)
{
    report(EFOpenError(GetParam().message));

    ASSERT_EQ(shown_dialogs().size(), 1u);
    EXPECT_EQ(shown_dialogs()[0].report.title, application().Title());
    EXPECT_EQ(shown_dialogs()[0].report.text, GetParam().report_text + instructions);
    auto const lines = log_lines();
    ASSERT_GE(lines.size(), 3u);
    // The log keeps the message as it was thrown; the full stop is added for the dialog alone.
    EXPECT_EQ(lines[0], std::string("TApplication.HandleException ") + GetParam().message);
    EXPECT_TRUE(stack_trace_at(lines, 1));
}

// A full stop is added when the message is not empty and does not end with one: "abc" becomes
// "abc.", while "abc.", "two.." and the empty message stay as they are.
INSTANTIATE_TEST_SUITE_P(Messages, FullStop,
    testing::Values(FullStopCase { "abc", "abc." }, FullStopCase { "abc.", "abc." }, FullStopCase { "", "" },
        FullStopCase { "Unable to open file \"img/logo.png\"", "Unable to open file \"img/logo.png\"." },
        FullStopCase { "two..", "two.." }));

TEST_F(ErrorReportTest, EmptyMessageStartsWithTheEmptyLine)
{
    report(Exception(""));
    ASSERT_EQ(shown_dialogs().size(), 1u);
    EXPECT_TRUE(shown_dialogs()[0].report.text.starts_with("\r\n\r\nPress OK"));
}

TEST_F(ErrorReportTest, AbortKindIsSilent)
{
    report(EAbort("not shown"));
    report(EQuietAbort("nor this"));
    EXPECT_TRUE(shown_dialogs().empty());
    // These errors are not logged either: the log file is not even created.
    EXPECT_FALSE(fs::exists(work_folder().log()));

    // The report is over: the next error is reported as usual.
    report(EReadError("Stream read error"));
    EXPECT_EQ(shown_dialogs().size(), 1u);
}

TEST_F(ErrorReportTest, StrangeObjectIsLoggedAndShownNowhere)
{
    // An int carries no message, so the log line ends after "Strange Exception " with its trailing
    // space. The later EReadError shows that the report without a dialog does not block the next
    // one.
    report(42);
    EXPECT_TRUE(shown_dialogs().empty());
    auto const lines = log_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "TApplication.HandleException Strange Exception ");
    EXPECT_TRUE(stack_trace_at(lines, 1));

    report(EReadError("Stream read error"));
    EXPECT_EQ(shown_dialogs().size(), 1u);
}

TEST_F(ErrorReportTest, StandardErrorsReportTheirText)
{
    report(std::runtime_error("boom"));
    report(platform::Error { "X11: lost the display" });
    // The text of bad_alloc depends on the standard library, so the expectation below asks what()
    // instead of spelling it out.
    report(std::bad_alloc());
    ASSERT_EQ(shown_dialogs().size(), 3u);
    EXPECT_EQ(shown_dialogs()[0].report.text, "boom." + instructions);
    EXPECT_EQ(shown_dialogs()[1].report.text, "X11: lost the display." + instructions);
    EXPECT_EQ(shown_dialogs()[2].report.text, std::string(std::bad_alloc().what()) + "." + instructions);
}

TEST_F(ErrorReportTest, NothingShownOnceTerminated)
{
    // Termination suppresses the dialog but not the log line.
    application().Terminate();
    report(EFOpenError("late"));
    EXPECT_TRUE(shown_dialogs().empty());
    EXPECT_EQ(log_lines().at(0), "TApplication.HandleException late");
}

// Three reports, each made after one more candidate has appeared: no form at all, then a main form
// that exists but is not shown, then a second form that is shown. A hidden main window still
// counts as owner.
TEST_F(ErrorReportTest, OwnerIsTheActiveWindowElseTheMainWindowElseTheApplicationWindow)
{
    report(EFOpenError("no windows yet"));
    application().CreateForm<TForm1>(Form1);
    report(EFOpenError("main window hidden"));
    TForm1* second = nullptr;
    application().CreateForm<TForm1>(second);
    // Showing the form with its handler would try to load the logo, which is missing here, and
    // that error would add a dialog to the three counted below.
    second->OnShow = nullptr;
    second->Show();
    report(EFOpenError("second window active"));

    ASSERT_EQ(shown_dialogs().size(), 3u);
    EXPECT_EQ(shown_dialogs()[0].owner, application().application_window());
    EXPECT_EQ(shown_dialogs()[1].owner, Form1->handle());
    EXPECT_EQ(shown_dialogs()[2].owner, second->handle());
    EXPECT_NE(second->handle(), Form1->handle());
}

TEST_F(ErrorReportTest, AbortEndsTheProgramAtOnceWithZero)
{
    // Queued before EXPECT_EXIT, whose statement runs in a child process that has to find the
    // answer there. The exit with 3 is reached only if the report returns, so a status of 0 shows
    // that the report itself ended the program.
    platform::headless::queue_dialog_answer(static_cast<int>(ReportAnswer::Abort));
    EXPECT_EXIT(
        {
            report(EFOpenError("first"));
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
    // What the child did to its memory is lost to this process, dialogs included, but the log file
    // it wrote can be read.
    auto const lines = without_addresses(log_lines());
    EXPECT_EQ(lines, (std::vector<std::string> { "TApplication.HandleException first", "  Stack trace:" }));
}

// An error that arrives while the report is open, from a handler run by the
// dialog's own loop or from the dialog itself, ends the program without a
// second report.
struct DuringReportCase {
    char const* what;
    // Run while the dialog is open. It gives the dialog's answer, or throws to make the dialog
    // itself fail.
    std::function<int()> step;
};

// The first error opens the dialog, and the scripted step raises the second one inside it.
class ErrorDuringTheReport : public ErrorReportTest, public testing::WithParamInterface<DuringReportCase> { };

TEST_P(ErrorDuringTheReport, EndsWithZero)
{
    platform::headless::script_dialog(GetParam().step);
    EXPECT_EXIT(
        {
            report(EFOpenError("first"));
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
    auto const lines = log_lines();
    // The second error's own message is not logged; a fixed sentence takes its place, followed by
    // a trace of its own.
    ASSERT_EQ(without_addresses(lines),
        (std::vector<std::string> { "TApplication.HandleException first", "  Stack trace:", another_exception, "  Stack trace:" }));
    // The first trace has a varying number of address lines, so the sentence's position has to be
    // searched for. The assertion above makes sure that it is found.
    auto const second = std::find(lines.begin(), lines.end(), another_exception) - lines.begin();
    EXPECT_TRUE(stack_trace_at(lines, static_cast<std::size_t>(second) + 1));
}

// In the first case the guard catches the error and passes it to the report that is still open. In
// the second the error leaves the dialog call itself.
INSTANTIATE_TEST_SUITE_P(Errors, ErrorDuringTheReport,
    testing::Values(
        DuringReportCase { "from_a_handler",
            [] {
                deliver_guarded([] { throw EInvalidGraphic("second"); });
                return static_cast<int>(ReportAnswer::Ok);
            } },
        DuringReportCase { "from_the_dialog", []() -> int { throw platform::Error { "X11: cannot open the font" }; } }),
    [](auto const& case_info) { return std::string(case_info.param.what); });

TEST_F(ErrorReportTest, FailedLogoLoadIsReportedBeforeTheWindowIsOnScreen)
{
    application().CreateForm<TForm1>(Form1);
    // Starts without a value, so the comparison with false below also fails if the dialog was
    // never shown.
    std::optional<bool> visible_during_report;
    platform::headless::script_dialog([&] {
        visible_during_report = platform::headless::info(Form1->handle()).visible;
        return static_cast<int>(ReportAnswer::Ok);
    });
    Form1->Show();

    ASSERT_EQ(shown_dialogs().size(), 1u);
    EXPECT_EQ(shown_dialogs()[0].report.text, "Unable to open file \"img/logo.png\"." + instructions);
    EXPECT_EQ(visible_during_report, false);
    // The failed load does not stop the show: once the dialog is answered with Ok the window
    // appears, without a picture.
    EXPECT_TRUE(platform::headless::info(Form1->handle()).visible);
    EXPECT_EQ(Form1->Image1->Picture().graphic(), nullptr);
}

// A picture that the window system cannot take (a screen that cannot blend)
// is reported through the show guard when the window is shown, through the
// message-delivery guard when a paint prepares it; either way once, and the
// program goes on with the area empty.
class RefusedPicture : public ErrorReportTest, public testing::WithParamInterface<bool> { };

TEST_P(RefusedPicture, IsReportedOnceAndItsAreaStaysEmpty)
{
    bool const from_logo_file = GetParam();  // else it arrives once the window is on screen
    // An alpha of 128 makes the picture need blending; one that is opaque throughout would be
    // copied and would not meet the failure set up next.
    auto const soft = rgba_png(6, 6, [](auto, auto) { return Rgba { 200, 10, 10, 128 }; });
    platform::headless::fail_blended_bitmaps("headless: cannot blend");
    // Else the logo file is empty: no picture, no report at show.
    fs::create_directory("img");
    // The file has to exist in both cases, because a missing one is reported as an error of its
    // own and would raise the dialog count to two.
    std::ofstream logo("img/logo.png", std::ios::binary);
    if (from_logo_file)
        logo.write(reinterpret_cast<char const*>(soft.data()), static_cast<std::streamsize>(soft.size()));
    // Closed before the window is shown, so that the load finds the complete file.
    logo.close();
    show_main_window();
    if (!from_logo_file)
        show_logo(soft);

    ASSERT_EQ(shown_dialogs().size(), 1u);
    EXPECT_EQ(shown_dialogs()[0].report.text, "headless: cannot blend." + instructions);
    EXPECT_TRUE(platform::headless::info(window()).visible);
    // The upper picture area starts at (16, 16) and the lower one at (16, 224): the refused
    // picture leaves its area in button face, and the other area is still painted.
    EXPECT_EQ(pixel(16, 16), platform::button_face_color());
    EXPECT_EQ(pixel(16, 224), 0xFFFFFFu) << "the built-in picture";
    // A further paint meets the same picture again and must not report it a second time.
    platform::headless::post_paint(window());
    platform::backend().process_messages();
    EXPECT_EQ(shown_dialogs().size(), 1u) << "reported again at the next paint";
}

INSTANTIATE_TEST_SUITE_P(When, RefusedPicture, testing::Bool(),
    [](auto const& test) { return std::string(test.param ? "AtShow" : "AtAPaint"); });

using test_support::open_file_count;

// One content for the logo file and its outcome. The width is compared only when no report is
// expected.
struct LogoCase {
    char const* what;
    std::function<png_builder::Bytes()> content;
    char const* report;  // null: no report
    std::uint32_t width;
};

class LogoLoad : public ErrorReportTest, public testing::WithParamInterface<LogoCase> { };

TEST_P(LogoLoad, ReportsItsErrorAndClosesTheFile)
{
    fs::create_directory("img");
    auto const bytes = GetParam().content();
    // The temporary stream closes at the end of this statement, so it is not among the open files
    // counted next.
    std::ofstream("img/logo.png", std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()),
        static_cast<std::streamsize>(bytes.size()));
    std::size_t const files_before = open_file_count();

    show_main_window();

    // Checked for the failing content as well: an error while decoding must not leave the file
    // open.
    EXPECT_EQ(open_file_count(), files_before);
    if (GetParam().report) {
        ASSERT_EQ(shown_dialogs().size(), 1u);
        EXPECT_EQ(shown_dialogs()[0].report.text, GetParam().report + instructions);
        EXPECT_EQ(Form1->Image1->Picture().graphic(), nullptr);
    } else {
        EXPECT_TRUE(shown_dialogs().empty());
        // Holds for the empty file too, which gives a picture object of width 0 instead of an
        // error.
        ASSERT_NE(Form1->Image1->Picture().graphic(), nullptr);
        EXPECT_EQ(Form1->Image1->Picture().width(), GetParam().width);
    }
}

// Zero bytes count as an empty picture, not as a wrong format; content that is not an image, such
// as the text, is reported.
INSTANTIATE_TEST_SUITE_P(Files, LogoLoad,
    testing::Values(
        LogoCase { "zero_bytes", [] { return png_builder::Bytes {}; }, nullptr, 0 },
        LogoCase { "text", [] { return png_builder::Bytes { 'h', 'e', 'l', 'l', 'o', '\n' }; }, "Wrong image format.", 0 },
        LogoCase { "valid", [] { return rgb_png(3, 2, [](auto, auto) { return Rgba { 1, 2, 3, 255 }; }); }, nullptr, 3 }),
    [](auto const& case_info) { return std::string(case_info.param.what); });

// Uses a local application object that is not initialised. The error is logged all the same, and
// only the dialog is left out.
TEST(ErrorReportBeforeStart, NothingShownBeforeInitialisation)
{
    platform::headless::reset_dialogs();
    WorkFolder folder;
    TApplication application;
    report(EFOpenError("early"));
    EXPECT_TRUE(shown_dialogs().empty());
    EXPECT_EQ(folder.log_lines().at(0), "TApplication.HandleException early");
}

// Errors that no guard catches: the main window's construction fails.
class UncaughtErrorTest : public ::testing::Test {
protected:
    void SetUp() override { platform::headless::reset_dialogs(); }
    // run() creates a form through the global Application and Form1, so the globals are put back
    // for the tests that follow.
    void TearDown() override { restore_shell_globals(); }

    // Gives the program's exit code. Creating the form throws because its layout is not found, and
    // no guard stands between that error and run_program.
    static int run() { return run_program([] { Application->CreateForm<TForm1>(Form1); }); }
    std::vector<std::string> log_lines() const { return m_folder.log_lines(); }

    WorkFolder m_folder;
    // In place during run(), so that the layout lookup for TForm1 fails.
    test_support::ResourceTable m_no_resources;
};

std::string const missing_layout = "Form resource TForm1 not found. For resourceless forms CreateNew constructor must "
                                   "be used. See the global variable RequireDerivedFormResource.";

// The error is logged twice, first by the ExceptionOccurred hook with its class name and then by
// HandleException, but shown once. The first trace heading is at index 3, after the hook's three
// lines.
TEST_F(UncaughtErrorTest, ReportedThenEndsWith217)
{
    EXPECT_EQ(run(), 217);
    ASSERT_EQ(shown_dialogs().size(), 1u);
    EXPECT_EQ(shown_dialogs()[0].report.text, missing_layout + instructions);
    auto const lines = log_lines();
    EXPECT_EQ(without_addresses(lines),
        (std::vector<std::string> { "[FORMS] ExceptionOccurred ", "  Sender=EResNotFound", "  Exception=" + missing_layout,
            "  Stack trace:", "TApplication.HandleException " + missing_layout, "  Stack trace:" }));
    EXPECT_TRUE(stack_trace_at(lines, 3));
}

TEST_F(UncaughtErrorTest, AbortEndsWithZero)
{
    platform::headless::queue_dialog_answer(static_cast<int>(ReportAnswer::Abort));
    // Adding 3 tells the outcomes apart: an ordinary return of 217 would exit with 220 and a
    // return of 0 with 3, so a status of 0 means that the process ended inside run().
    EXPECT_EXIT(std::exit(run() + 3), testing::ExitedWithCode(0), "");
}

// The hook meets an error while it runs (here from the report it started):
// the process ends at once with 0.
TEST_F(UncaughtErrorTest, ErrorReachingTheRunningHookEndsWithZero)
{
    platform::headless::script_dialog([]() -> int {
        // Enters the hook again while its first call is still waiting for the dialog. The Ok
        // answer after it must not be reached.
        ExceptionOccurred(std::make_exception_ptr(EInvalidGraphic("again")));
        return static_cast<int>(ReportAnswer::Ok);
    });
    EXPECT_EXIT(std::exit(run() + 3), testing::ExitedWithCode(0), "");
    auto const lines = without_addresses(log_lines());
    ASSERT_FALSE(lines.empty());
    // The second entry writes its heading and ends the process before it names a sender, so the
    // heading is the log's last line.
    EXPECT_EQ(lines.back(), "[FORMS] ExceptionOccurred ");
}

TEST(ExceptionOccurredLog, NamesWhatWasThrown)
{
    WorkFolder folder;
    // An object that is no exception class is named by its type, here int, and a null pointer as
    // nil. Neither entry has an exception line or a stack trace.
    ExceptionOccurred(std::make_exception_ptr(42));
    ExceptionOccurred(nullptr);
    EXPECT_EQ(without_addresses(folder.log_lines()),
        (std::vector<std::string> { "[FORMS] ExceptionOccurred ", "  Sender=int", "[FORMS] ExceptionOccurred ", "  Sender=nil" }));
}

// Without an application object there is no report: an error that reaches
// a guard ends there, shown to no one.
TEST(NoApplication, ErrorReachingAGuardEndsThere)
{
    // A host left behind by an earlier test would receive the error and show it, so the test stops
    // here if there is one.
    ASSERT_EQ(form_host(), nullptr);
    platform::headless::reset_dialogs();
    EXPECT_NO_THROW(deliver_guarded([] { throw EInvalidGraphic("nobody to tell"); }));
    EXPECT_TRUE(shown_dialogs().empty());
}

} // namespace
