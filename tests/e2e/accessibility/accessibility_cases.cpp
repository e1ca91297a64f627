// The program as assistive technology meets it, in every Linux environment:
// an AT-SPI client finds it by its process, reads the report and the main
// window, follows the focus and answers through the buttons' actions; orca
// speaks the report; and with assistive technology off nothing changes.
#include "tests/e2e/cases/environment_test.h"

#include "accessibility_session.h"

#include <sstream>

namespace {

using namespace std::chrono_literals;
using namespace window_checks;

std::string const report_text = open_error + ".\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";

// text as a JSON string, as the client prints it.
std::string json(std::string_view text)
{
    std::string result = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            result += "\\\"";
            break;
        case '\\':
            result += "\\\\";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\n':
            result += "\\n";
            break;
        default:
            result += c;
        }
    }
    return result + "\"";
}

std::vector<std::string> lines(std::string const& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

bool contains(std::string const& text, std::string const& part)
{
    return text.find(part) != std::string::npos;
}

class Accessibility : public EnvironmentTest {
protected:
    Accessibility()
        : m_session(env().temp_dir() + "/a11y-" + std::to_string(++s_count))
    {
    }

    e2e::AccessibilitySession& session() { return m_session; }

    // The program in the session, its log named on the command line.
    pid_t start_in_session(std::vector<std::pair<std::string, std::string>> environment)
    {
        e2e::LaunchOptions options;
        options.working_directory = work_dir();
        options.arguments = { "--debug-log=" + log_path() };
        options.environment = std::move(environment);
        return env().start(env().program(), options);
    }
    pid_t start_in_session() { return start_in_session(m_session.environment()); }

    // The program's objects, one line each, as the client reads them.
    std::vector<std::string> tree(pid_t pid) { return lines(m_session.client({ "tree", std::to_string(pid) })); }

    // The client's line for the report's button.
    static std::string button(std::string const& name, bool focused, bool is_default, std::string const& key, int x)
    {
        std::string states = "\"enabled\", \"focusable\", ";
        if (focused)
            states += "\"focused\", ";
        if (is_default)
            states += "\"is-default\", ";
        states += "\"sensitive\", \"showing\", \"visible\"";
        return "{\"actions\": [[\"click\", " + json(key) + "]], \"depth\": 2, \"name\": " + json(name)
            + ", \"role\": \"push button\", \"states\": [" + states + "], \"window\": [" + std::to_string(x) + ", 94, 75, 23]}";
    }

    // Follows the focus event that Tab makes: the button that gains it.
    std::string focus_after_tab(pid_t pid)
    {
        pid_t const client = m_session.start_client({ "focus", std::to_string(pid) });
        EXPECT_TRUE(env().wait_until([&] { return contains(m_session.output(client), "listening"); }))
            << m_session.output(client);
        env().key("Tab");
        EXPECT_EQ(m_session.wait_exit(client, 20s), 0) << m_session.output(client);
        auto const output = lines(m_session.output(client));
        return output.empty() ? std::string() : output.back();
    }

private:
    static inline int s_count = 0;
    e2e::AccessibilitySession m_session;
};

} // namespace

// The report read as a screen reader reads it, the focus followed on Tab,
// and each button answered through its action with the exit code and what
// follows.
struct ActionCase {
    char const* button;
    bool main_window_follows;
};
void PrintTo(ActionCase const& action, std::ostream* out)
{
    *out << action.button;
}

class ReportThroughAtspi : public Accessibility, public ::testing::WithParamInterface<ActionCase> { };

TEST_P(ReportThroughAtspi, IsReadFollowedAndAnswered)
{
    session().set_enabled(true);
    remove_img_folder();
    pid_t const pid = start_in_session();
    env().wait_for_report(pid);
    auto const watch = env().watch_main_window(pid);

    // Once the report has the keyboard, as the window system tells the
    // program a little after the report shows.
    std::vector<std::string> opened;
    env().wait_until([&] {
        opened = tree(pid);
        return opened.size() > 1 && contains(opened[1], "\"active\"");
    });
    std::vector<std::string> const expected = {
        R"({"depth": 0, "name": "logoview", "role": "application", "states": [], "window": [0, 0, 0, 0]})",
        R"({"depth": 1, "name": "logoview", "role": "alert", "states": ["active", "enabled", "modal", "sensitive", "showing", "visible"], "window": [0, 0, 332, 127]})",
        "{\"depth\": 2, \"name\": " + json(report_text)
            + ", \"relations\": 0, \"role\": \"label\", \"states\": [\"enabled\", \"sensitive\", \"showing\", \"visible\"], \"text\": "
            + json(report_text) + ", \"window\": [56, 9, 264, 60]}",
        button("OK", true, true, "<Alt>o", 166),
        button("Abort", false, false, "", 247),
    };
    EXPECT_EQ(opened, expected);

    EXPECT_EQ(focus_after_tab(pid), "Abort");
    auto const after_tab = tree(pid);
    ASSERT_EQ(after_tab.size(), 5u);
    EXPECT_EQ(after_tab[3], button("OK", false, true, "<Alt>o", 166));
    EXPECT_EQ(after_tab[4], button("Abort", true, false, "", 247));

    EXPECT_EQ(session().client({ "act", std::to_string(pid), GetParam().button }), "True\n");
    if (GetParam().main_window_follows) {
        e2e::WindowId const main = env().main_window(pid);
        capture_painted(main);
        close_and_expect_exit_code_0(main, pid);
    } else {
        expect_exit_code(pid, 0);
        EXPECT_FALSE(watch->ever_shown()) << "the main window came on the screen after Abort";
    }
    EXPECT_EQ(reported_messages(), std::vector<std::string> { open_error });
}

INSTANTIATE_TEST_SUITE_P(Buttons, ReportThroughAtspi, ::testing::Values(ActionCase { "OK", true }, ActionCase { "Abort", false }),
    [](auto const& test) { return std::string(test.param.button); });

// The main window: a frame named by its caption with the two picture areas.
TEST_F(Accessibility, MainWindowIsAFrameWithTwoImages)
{
    session().set_enabled(true);
    pid_t const pid = start_in_session();
    e2e::WindowId const main = env().main_window(pid);
    capture_painted(main);

    auto const objects = tree(pid);
    ASSERT_EQ(objects.size(), 4u) << ::testing::PrintToString(objects);
    EXPECT_EQ(objects[0], R"({"depth": 0, "name": "logoview", "role": "application", "states": [], "window": [0, 0, 0, 0]})");
    EXPECT_TRUE(contains(objects[1], R"("name": "Form1", "role": "frame")")) << objects[1];
    EXPECT_TRUE(contains(objects[1], R"("window": [0, 0, 248, 424])")) << objects[1];
    EXPECT_TRUE(contains(objects[1], R"("showing", "visible")")) << objects[1];
    EXPECT_EQ(objects[2],
        R"({"depth": 2, "image": [16, 16, 194, 192], "name": "", "role": "image", "states": ["enabled", "sensitive", "showing", "visible"], "window": [16, 16, 194, 192]})");
    EXPECT_EQ(objects[3],
        R"({"depth": 2, "image": [16, 224, 194, 186], "name": "", "role": "image", "states": ["enabled", "sensitive", "showing", "visible"], "window": [16, 224, 194, 186]})");
    close_and_expect_exit_code_0(main, pid);
}

// Orca, headless with speech off, says in its log what it would speak: the
// report's title, its message and the focused button when it opens, and
// the newly focused button after Tab.
TEST_F(Accessibility, OrcaSpeaksTheReport)
{
    session().start_orca();
    ASSERT_TRUE(env().wait_until([&] { return !session().client({ "listeners" }).empty(); }, 30s)) << "orca did not come";

    remove_img_folder();
    pid_t const pid = start_in_session();
    env().wait_for_report(pid);
    // Said in this order, each part in an utterance after the last.
    auto const said_in_order = [&](std::vector<std::string> const& parts) {
        std::size_t next = 0;
        for (std::string const& utterance : session().spoken()) {
            if (next < parts.size() && contains(utterance, parts[next]))
                ++next;
        }
        return next == parts.size();
    };
    std::vector<std::string> expected = { "alert logoview", report_text, "OK push button" };
    EXPECT_TRUE(env().wait_until([&] { return said_in_order(expected); })) << ::testing::PrintToString(session().spoken());

    env().key("Tab");
    expected.push_back("Abort push button");
    EXPECT_TRUE(env().wait_until([&] { return said_in_order(expected); })) << ::testing::PrintToString(session().spoken());
    env().key("Return");
    expect_exit_code(pid, 0);
}

// With assistive technology off the program behaves as it always did, and
// registers nowhere: with no session bus at all, and with IsEnabled false
// in a session that has the accessibility bus.
struct OffCase {
    char const* name;
    bool session_bus;
};
void PrintTo(OffCase const& off, std::ostream* out)
{
    *out << off.name;
}

class AssistiveTechnologyOff : public Accessibility, public ::testing::WithParamInterface<OffCase> { };

TEST_P(AssistiveTechnologyOff, NothingChanges)
{
    // Named by no variable; and the window system's runtime folder, if the
    // program is given one, has no bus.
    std::vector<std::pair<std::string, std::string>> environment = { { "DBUS_SESSION_BUS_ADDRESS", "" } };
    if (GetParam().session_bus) {
        session().set_enabled(false);
        environment = session().environment();
    }
    // The libraries the program loads, in order, to show that D-Bus is
    // none of them at start.
    environment.emplace_back("LD_DEBUG", "files");
    environment.emplace_back("LD_DEBUG_OUTPUT", work_dir() + "/libraries");
    remove_img_folder();
    pid_t const pid = start_in_session(environment);
    env().wait_for_report(pid);
    env().key("Return");
    expect_main_window_with_empty_upper_area(pid);
    EXPECT_EQ(reported_messages(), std::vector<std::string> { open_error });

    if (GetParam().session_bus) {
        EXPECT_EQ(session().client({ "pids" }), "") << "the program registered with the accessibility bus";
    }
    auto const bytes = test_support::read_file(work_dir() + "/libraries." + std::to_string(pid));
    std::string const loads(bytes.begin(), bytes.end());
    EXPECT_FALSE(contains(loads, "file=libsystemd.so.0 [0];  needed by")) << "the D-Bus library is loaded at start";
    // With no bus to ask, it is never loaded at all.
    if (!GetParam().session_bus) {
        EXPECT_FALSE(contains(loads, "file=libsystemd.so.0")) << "the D-Bus library is loaded with no session bus";
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, AssistiveTechnologyOff,
    ::testing::Values(OffCase { "NoSessionBus", false }, OffCase { "IsEnabledFalse", true }),
    [](auto const& test) { return std::string(test.param.name); });
