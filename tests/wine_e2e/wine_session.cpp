/*
 * Runs Windows programs and a probe under Wine on one X server shared by the whole test run, and
 * turns the probe's text output into windows, dialogs and controls. A query passes through
 * inspect, which starts the probe, waits for its end and hands its output to parse_records;
 * Win32Window::from then gives the records types. Waiting for focus, visibility and pixels goes
 * through X instead, using the X window id that the probe reports. The session exists only between
 * the suite's SetUp and TearDown, and its constructor must have prepared the Wine prefix before a
 * program starts.
 */
#include "wine_session.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace wine {
namespace {

namespace fs = std::filesystem;

std::runtime_error failure(std::string const& what)
{
    return std::runtime_error("wine session: " + what);
}

// Reads one field value: a quoted text with C escapes, or a bare word.
std::string read_value(std::string const& line, std::size_t& at)
{
    // On return, at stands behind the value, which for quoted text means behind the closing quote.
    // Without a closing quote it ends beyond the line's length, so callers must compare with < and
    // not with !=.
    std::string value;
    if (at < line.size() && line[at] == '"') {
        for (++at; at < line.size() && line[at] != '"'; ++at) {
            char c = line[at];
            if (c == '\\' && at + 1 < line.size()) {
                char const escaped = line[++at];
                // An escape other than n, r or t stands for the character itself, which covers \"
                // and \\.
                c = escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped == 't' ? '\t' : escaped;
            }
            value += c;
        }
        ++at;
        return value;
    }
    while (at < line.size() && line[at] != ' ')
        value += line[at++];
    return value;
}

// "left,top,right,bottom" as a rectangle.
e2e::Rect parse_rect(std::string const& text)
{
    // "10,20,110,70" gives x 10, y 20, width 100 and height 50. Empty text, as from a missing
    // field, gives an all-zero rectangle.
    long v[4] = {};
    std::stringstream in(text);
    char comma = 0;
    in >> v[0] >> comma >> v[1] >> comma >> v[2] >> comma >> v[3];
    return { int(v[0]), int(v[1]), int(v[2] - v[0]), int(v[3] - v[1]) };
}

// Reset in TearDown and not left to static destruction, so the destructor's last Wine command runs
// while the test program is still whole.
std::unique_ptr<Session> s_session;

class SuiteEnvironment : public ::testing::Environment {
public:
    void SetUp() override { s_session = std::make_unique<Session>(); }
    void TearDown() override { s_session.reset(); }
};

} // namespace

// A missing field reads as an empty string, so number() gives 0 for it and callers need no check.
// The reference stays valid because the empty string is static.
std::string const& Record::operator[](std::string const& key) const
{
    static std::string const none;
    auto it = fields.find(key);
    return it == fields.end() ? none : it->second;
}

// Base 0 takes decimal as well as 0x values, and a leading 0 means octal. Text that is no number
// gives 0, the same as a missing field.
long Record::number(std::string const& key) const
{
    return std::strtol((*this)[key].c_str(), nullptr, 0);
}

std::vector<Record> parse_records(std::string const& output)
{
    // Lines that begin with another word are dropped, so other output may mix with the records. A
    // new kind of record must be added here, and so must a ready line for inspect_in_background,
    // or it is never seen.
    static char const* const kinds[] = { "window", "seen", "dialog", "control", "erroricon", "state", "shown", "syscolor", "holding",
        "released", "failed", "watching", "stopped" };
    std::vector<Record> records;
    std::stringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Windows line ends leave a carriage return, which would otherwise stick to the kind or to
        // the last bare value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Record record;
        record.kind = line.substr(0, line.find(' '));
        if (std::find(std::begin(kinds), std::end(kinds), record.kind) == std::end(kinds))
            continue;
        std::size_t at = record.kind.size();
        // For `shown hwnd=0x1 caption="a b"` the first pass stores hwnd as 0x1 and stops at the
        // space; the second skips it and stores caption as a b. Text without a further = ends the
        // record, and a repeated key keeps its last value.
        while (at < line.size()) {
            while (at < line.size() && line[at] == ' ')
                ++at;
            std::size_t const equals = line.find('=', at);
            if (equals == std::string::npos)
                break;
            std::string key = line.substr(at, equals - at);
            at = equals + 1;
            record.fields[key] = read_value(line, at);
        }
        records.push_back(std::move(record));
    }
    return records;
}

Win32Window Win32Window::from(Record const& record)
{
    Win32Window window;
    window.handle = record["hwnd"];
    window.class_name = record["class"];
    window.caption = record["caption"];
    window.style = static_cast<std::uint32_t>(record.number("style"));
    window.ex_style = static_cast<std::uint32_t>(record.number("exstyle"));
    window.owner = record["owner"];
    window.visible = record.number("visible") != 0;
    window.enabled = record.number("enabled") != 0;
    window.foreground = record.number("foreground") != 0;
    window.outer = parse_rect(record["rect"]);
    window.client = parse_rect(record["client"]);
    // Zero means that the window has no X window yet; bring_into_view and wait_dialog test for
    // that.
    window.x11 = static_cast<::Window>(std::strtoul(record["x11"].c_str(), nullptr, 0));
    window.image = record["image"];
    return window;
}

// The pointer leads into this dialog's own list, so it must not outlive the dialog. Null means
// that no control has the id.
Control const* Dialog::control(int id) const
{
    for (auto const& c : controls) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

Session::Session()
    : m_x(std::make_unique<e2e::XSession>(e2e::SessionOptions { .keys_left_to_programs = differences::keys_left_to_programs }))
    , m_prefix(WINE_PREFIX_DIR)
{
    for (char const* program : { LOGOVIEW_EXE, PROBE_PROGRAM }) {
        if (!fs::exists(program))
            throw failure(std::string(program) + " is missing: scripts/build-windows -DLOGOVIEW_TESTS=ON makes it");
    }
    // A wineserver left by an earlier run that did not end talks to an X
    // server that is gone.
    run_to_end({ "wineserver", "-k" }, 30s);
    // The registry file marks a prefix that is already set up, so only the first run pays for
    // wineboot. Waiting for that wineserver to end comes before the persistent one is started
    // below.
    if (!fs::exists(m_prefix + "/system.reg")) {
        fs::create_directories(fs::path(m_prefix).parent_path());
        run_to_end({ "wineboot", "-i" }, 300s);
        run_to_end({ "wineserver", "-w" }, 60s);
    }
    // Persistent: programs started one after another find it running.
    run_to_end({ "wineserver", "-p" }, 30s);
}

Session::~Session()
{
    // Every Wine process of the prefix: the programs, the probes and
    // Wine's own services; all of them were started by this suite.
    try {
        // A destructor must not let an exception out. The X session is a member and still alive
        // here, so the command can be launched through it.
        run_to_end({ "wineserver", "-k" }, 30s);
    } catch (...) {
    }
}

std::vector<std::pair<std::string, std::string>> Session::environment() const
{
    return {
        { "WINEPREFIX", m_prefix },
        { "WINEDEBUG", "-all" },
        // No desktop entries or menus written for the user, and no offer to
        // install Mono or Gecko.
        { "WINEDLLOVERRIDES", "winemenubuilder.exe=d;mscoree=;mshtml=" },
    };
}

// Only a timeout counts as failure. The exit code is not looked at, so `wineserver -k` passes
// whether or not there was a server to stop. The command must hold at least the program's name.
void Session::run_to_end(std::vector<std::string> const& command, e2e::Duration timeout)
{
    e2e::LaunchOptions options;
    options.arguments.assign(command.begin() + 1, command.end());
    options.environment = environment();
    pid_t pid = m_x->launch(command.front(), options);
    if (!m_x->wait_exit(pid, timeout))
        throw failure(command.front() + " " + (command.size() > 1 ? command[1] : "") + " did not end");
}

pid_t Session::start(std::string const& program, e2e::LaunchOptions options)
{
    // wine takes the program as its first argument, so the caller's arguments move behind it: {
    // "list" } becomes `wine <probe> list`.
    options.arguments.insert(options.arguments.begin(), program);
    for (auto const& entry : environment())
        options.environment.push_back(entry);
    return m_x->launch("wine", options);
}

std::vector<Record> Session::inspect(std::vector<std::string> const& arguments, int* exit_code, e2e::Duration timeout)
{
    e2e::LaunchOptions options;
    options.arguments = arguments;
    pid_t pid = start(PROBE_PROGRAM, options);
    auto code = m_x->wait_exit(pid, timeout);
    if (!code)
        throw failure("the probe did not end: " + arguments.front());
    // A caller that passes exit_code judges failure itself and still gets the records, as
    // wait_dialog does to list the windows seen. Without it, a nonzero code throws.
    if (exit_code)
        *exit_code = *code;
    else if (*code != 0)
        throw failure("probe " + arguments.front() + " failed (" + std::to_string(*code) + "): " + m_x->output(pid));
    return parse_records(m_x->output(pid));
}

pid_t Session::inspect_in_background(std::vector<std::string> const& arguments, std::string const& ready_line)
{
    e2e::LaunchOptions options;
    options.arguments = arguments;
    pid_t pid = start(PROBE_PROGRAM, options);
    bool ready = m_x->wait_until(
        [&] {
            for (auto const& record : records(pid)) {
                if (record.kind == ready_line)
                    return true;
            }
            // A probe that has died ends the wait at once instead of using up the 60 seconds; the
            // check below then tells it from a ready one. A probe that prints its ready line and
            // exits therefore also counts as failed.
            return !m_x->running(pid);
        },
        60s);
    if (!ready || !m_x->running(pid))
        throw failure("the probe did not start " + arguments.front() + ": " + m_x->output(pid));
    return pid;
}

// Parses the whole output so far, so a later call returns the earlier records again.
std::vector<Record> Session::records(pid_t probe) const
{
    return parse_records(m_x->output(probe));
}

Win32Window Session::wait_window(std::string const& class_name, std::string const& caption, bool visible)
{
    std::vector<std::string> arguments { "wait", class_name, caption };
    if (visible)
        arguments.push_back("visible");
    arguments.push_back("30000");
    int code = 0;
    auto found = inspect(arguments, &code);
    if (code != 0 || found.empty())
        throw failure("no window \"" + caption + "\" of class " + class_name + (visible ? " became visible" : " appeared"));
    return Win32Window::from(found.front());
}

// Each call runs the probe once to its end, so the list is a snapshot and a loop that calls this
// is slow.
std::vector<Win32Window> Session::windows()
{
    std::vector<Win32Window> result;
    for (auto const& record : inspect({ "list" }))
        result.push_back(Win32Window::from(record));
    return result;
}

// Matches by handle, so a changed caption or position does not matter. Throws once the window no
// longer exists.
Win32Window Session::refresh(Win32Window const& window)
{
    for (auto const& w : windows()) {
        if (w.handle == window.handle)
            return w;
    }
    throw failure("the window " + window.handle + " is gone");
}

Win32Window Session::bring_into_view(Win32Window const& window)
{
    auto moved = inspect({ "move", window.handle, std::to_string(differences::view_left), std::to_string(differences::view_top) });
    if (moved.empty())
        throw failure("the window " + window.handle + " did not move");
    Win32Window result = Win32Window::from(moved.front());
    // The result must be used in place of the argument, whose position is old and whose X window
    // may still be zero.
    if (!result.x11 || !m_x->wait_until([&] { return m_x->viewable(result.x11); }))
        throw failure("the window " + window.handle + " did not come on screen in X");
    return result;
}

Dialog Session::wait_dialog(std::string const& title)
{
    int code = 0;
    auto records = inspect({ "dialog", title, "30000" }, &code);
    // On failure the records describe the windows that were there, and they go into the message.
    if (code != 0) {
        std::string seen;
        for (auto const& r : records)
            seen += "\n  " + r["class"] + " " + r["caption"] + " visible=" + r["visible"] + " foreground=" + r["foreground"];
        throw failure("no active dialog \"" + title + "\" came; windows:" + seen);
    }
    Dialog dialog;
    for (auto const& record : records) {
        if (record.kind == "dialog") {
            dialog.window = Win32Window::from(record);
        } else if (record.kind == "control") {
            dialog.controls.push_back({ int(record.number("id")), record["class"], record["text"],
                static_cast<std::uint32_t>(record.number("style")), record.number("visible") != 0, parse_rect(record["rect"]),
                record.number("icon") != 0 });
        } else if (record.kind == "state") {
            dialog.default_id = int(record.number("default"));
            dialog.focus_id = int(record.number("focus"));
        }
    }
    // Keys go where X has its focus, which follows Wine's activation.
    ::Window const x11 = dialog.window.x11;
    bool focused = m_x->wait_until([&] {
        ::Window focus = None;
        int revert = 0;
        XGetInputFocus(m_x->display(), &focus, &revert);
        // None is 0, so without the first test a dialog that has no X window would seem focused
        // whenever nothing has the focus.
        return x11 && focus == x11;
    });
    if (!focused)
        throw failure("the dialog \"" + title + "\" did not get the X focus");
    return dialog;
}

e2e::Image Session::capture(Win32Window const& window, std::function<bool(e2e::Image const&, int, int)> const& condition, int* client_x,
    int* client_y)
{
    // Wine's X window covers the client area and whatever non-client part
    // Wine draws itself; the frame around it is the window manager's.
    e2e::Rect const x_rect = m_x->geometry(window.x11);
    *client_x = window.client.x - x_rect.x;
    *client_y = window.client.y - x_rect.y;
    // The client offsets were computed once, before the polling, so the window must not move
    // meanwhile. A client area at x 103 in an X window at x 100 gives an offset of 3.
    e2e::Image image;
    bool ok = m_x->wait_until([&] {
        image = m_x->capture(window.x11);
        return condition(image, *client_x, *client_y);
    });
    if (!ok) {
        // The last image is kept under the running test's name, so this must be called from inside
        // a test. The failure does not stop the test: the caller still receives that image.
        image.save_ppm(std::string("failed-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ppm");
        ADD_FAILURE() << "the window did not show what was expected (client at " << *client_x << "," << *client_y << " of "
                      << image.width << "x" << image.height << ")";
    }
    return image;
}

// Wine's drive Z: is the root of the Unix file system, so /tmp/a becomes Z:\tmp\a. A relative path
// is taken from the current folder first.
std::string Session::windows_path(std::string const& path)
{
    std::string result = "Z:" + fs::absolute(path).string();
    for (char& c : result) {
        if (c == '/')
            c = '\\';
    }
    return result;
}

Session& session()
{
    if (!s_session)
        throw failure("the suite's session has not started");
    return *s_session;
}

} // namespace wine

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new wine::SuiteEnvironment);
    // The environment has to be registered before this call, which runs its SetUp ahead of the
    // tests. GoogleTest owns the object and deletes it.
    return RUN_ALL_TESTS();
}
