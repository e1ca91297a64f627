// The Windows program under Wine as an environment of the cases written
// once: the suite's session (one X server with openbox, one wineserver), the
// Win32 side read through the probe, the screen through X. What Wine lacks
// is said in wine_session.h (wine::differences) and only taken from there.
#include "wine_session.h"

#include "tests/e2e/environment.h"
#include "win32_constants.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace e2e {
namespace {

std::string const report_title = "logoview";

// The probe's watch for the main window being shown, stopped by a file.
class ProbeShowWatch : public ShowWatch {
public:
    ProbeShowWatch(wine::Session& session, std::string const& folder)
        : m_session(session)
        , m_stop(folder + "/stop-watch")
    {
        m_probe = m_session.inspect_in_background({ "watch", "Window", "Form1", wine::Session::windows_path(m_stop) }, "watching");
    }
    ~ProbeShowWatch() override { m_session.x().stop(m_probe); }

    bool ever_shown() override
    {
        std::ofstream { m_stop };
        if (!m_session.x().wait_exit(m_probe, 30s))
            throw std::runtime_error("the watch did not stop");
        for (auto const& record : m_session.records(m_probe)) {
            if (record.kind == "shown")
                return true;
        }
        return false;
    }

private:
    wine::Session& m_session;
    std::string m_stop;
    pid_t m_probe { -1 };
};

class WineEnvironment : public Environment {
public:
    WineEnvironment()
        : m_session(wine::session())
    {
        static int s_count = 0;
        m_temp_dir = m_session.x().temp_dir() + "/environment-" + std::to_string(++s_count);
        std::filesystem::create_directories(m_temp_dir);
    }
    ~WineEnvironment() override
    {
        for (pid_t pid : m_started)
            m_session.x().stop(pid);
        std::error_code ignored;
        std::filesystem::remove_all(m_temp_dir, ignored);
    }

    std::optional<std::string> lacks(Ability ability) const override
    {
        if (ability == Ability::EscapeAnswersReport && !wine::differences::task_dialog_cancels_on_escape)
            return "Wine 8's task dialog does not cancel on Escape";
        return std::nullopt;
    }

    std::string program() const override { return LOGOVIEW_EXE; }
    std::string const& temp_dir() const override { return m_temp_dir; }
    std::string program_path(std::string const& path) const override { return wine::Session::windows_path(path); }
    pid_t start(std::string const& program, LaunchOptions const& options) override
    {
        pid_t pid = m_session.start(program, options);
        m_started.push_back(pid);
        return pid;
    }
    std::optional<int> wait_exit(pid_t pid, Duration timeout) override { return m_session.x().wait_exit(pid, timeout); }
    bool running(pid_t pid) override { return m_session.x().running(pid); }
    std::string output(pid_t pid) override { return m_session.x().output(pid); }
    bool wait_until(std::function<bool()> const& condition, Duration timeout) override
    {
        return m_session.x().wait_until(condition, timeout);
    }

    // The suite runs one program at a time: its windows are found by class
    // and caption.
    WindowId main_window(pid_t) override { return remember(m_session.wait_window("Window", "Form1")); }
    bool main_window_shown(pid_t) override
    {
        for (auto const& window : m_session.windows()) {
            if (window.class_name == "Window" && window.caption == "Form1" && window.visible)
                return true;
        }
        return false;
    }
    std::unique_ptr<ShowWatch> watch_main_window(pid_t) override { return std::make_unique<ProbeShowWatch>(m_session, m_temp_dir); }
    std::optional<WindowId> find_report(pid_t) override
    {
        for (auto const& window : m_session.windows()) {
            if (window.class_name == "#32770" && window.caption == report_title)
                return remember(window);
        }
        return std::nullopt;
    }
    WindowId wait_for_report(pid_t) override { return remember(m_session.wait_dialog(report_title).window); }
    bool exists(WindowId const& id) override
    {
        for (auto const& window : m_session.windows()) {
            if (window.handle == id)
                return true;
        }
        return false;
    }

    std::string title(WindowId const& id) override { return refresh(id).caption; }
    Size client_size(WindowId const& id) override
    {
        e2e::Rect const client = refresh(id).client;
        return { client.width, client.height };
    }
    // Wine maps a window in X only once it meets the screen.
    void bring_into_view(WindowId const& id) override
    {
        ::Window const x11 = m_windows.at(id).x11;
        if (!x11 || !m_session.x().viewable(x11))
            remember(m_session.bring_into_view(m_windows.at(id)));
    }
    // Wine's X window covers the client area and whatever non-client part
    // Wine draws itself; the frame around it is the window manager's.
    Image capture(WindowId const& id) override
    {
        wine::Win32Window const& window = m_windows.at(id);
        Rect const x_rect = m_session.x().geometry(window.x11);
        Image const whole = m_session.x().capture(window.x11);
        int const left = window.client.x - x_rect.x;
        int const top = window.client.y - x_rect.y;
        Image client { std::min(window.client.width, whole.width - left), std::min(window.client.height, whole.height - top), {} };
        for (int y = 0; y < client.height; ++y) {
            for (int x = 0; x < client.width; ++x)
                client.pixels.push_back(whole.at(left + x, top + y));
        }
        return client;
    }
    // The system's, as the program must paint it.
    std::uint32_t button_face() override
    {
        if (!m_button_face) {
            auto records = m_session.inspect({ "syscolor", "15" });
            m_button_face = records.empty() ? 0 : static_cast<std::uint32_t>(records.front().number("value"));
        }
        return *m_button_face;
    }

    void activate(WindowId const& id) override
    {
        bring_into_view(id);
        m_session.x().activate(m_windows.at(id).x11);
    }
    void key(std::string const& combination) override { m_session.x().key(combination); }
    void click_report_button(WindowId const&, ReportButton button) override
    {
        // The rectangle again: the window manager may have placed the dialog
        // after it became active.
        wine::Dialog const dialog = m_session.wait_dialog(report_title);
        wine::Control const* control = dialog.control(button == ReportButton::Ok ? win32::IDOK : win32::IDABORT);
        if (!control)
            throw std::runtime_error("the report has no such button");
        m_session.x().click(control->rect.x + control->rect.width / 2, control->rect.y + control->rect.height / 2);
    }
    // The close box: Wine gives the window manager's close request to the
    // window as WM_CLOSE.
    void request_close(WindowId const& id) override
    {
        bring_into_view(id);
        m_session.x().send_delete_window(m_windows.at(id).x11);
    }

private:
    WindowId remember(wine::Win32Window const& window)
    {
        m_windows[window.handle] = window;
        return window.handle;
    }
    wine::Win32Window const& refresh(WindowId const& id)
    {
        remember(m_session.refresh(m_windows.at(id)));
        return m_windows.at(id);
    }

    wine::Session& m_session;
    std::string m_temp_dir;
    std::vector<pid_t> m_started;
    std::map<WindowId, wine::Win32Window> m_windows;
    std::optional<std::uint32_t> m_button_face;
};

} // namespace

std::unique_ptr<Environment> make_environment()
{
    return std::make_unique<WineEnvironment>();
}

} // namespace e2e
