// The Wayland back end as the contract suite drives it: a compositor of its
// own (headless sway), asked what it shows through its IPC and its
// screenshots, and acted on as a user would, with a virtual keyboard and
// its own close requests. Windows are found by their titles, which the cases
// keep apart. The program's requests are synced before the compositor is
// asked anything: it may otherwise answer before it has seen them.
#include "driver.h"

#include "platform/wayland/wayland_backend.h"
#include "tests/support/sway_session.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>

namespace contract {
namespace {

using namespace std::chrono_literals;
using test_support::SwaySession;
using test_support::SwayWindow;

class WaylandDriver final : public Driver {
public:
    void start() override
    {
        m_session = std::make_unique<SwaySession>();
        m_session->enter();
        platform::use_backend(platform::wayland::make_backend());
        platform::backend().initialize();
    }

    void stop() override
    {
        platform::use_backend(nullptr);
        m_session.reset();
    }

    bool visible(platform::Window* window) override
    {
        sync_program();
        auto const shown = m_session->find_window(title(window));
        return shown && shown->visible;
    }

    Size client_size(platform::Window* window) override
    {
        sync_program();
        auto const shown = m_session->find_window(title(window));
        if (!shown)
            throw std::runtime_error("the compositor holds no window \"" + title(window) + "\"");
        return { shown->width, shown->height };
    }

    Pixels pixels(platform::Window* window) override
    {
        sync_program();
        auto image = m_session->capture(m_session->wait_for_window(title(window)));
        return { image.width, image.height, std::move(image.pixels) };
    }

    // None ever: lacks() says why.
    std::vector<platform::IconImage> icon(platform::Window*) override { return {}; }

    void request_close(platform::Window* window) override
    {
        sync_program();
        m_session->close(m_session->wait_for_window(title(window)));
    }

    int answer_report(platform::Window* owner, platform::Report const& report, ReportInput const& input) override
    {
        // The report runs a loop of its own on this thread; the user acts from
        // another, once the report has the keyboard focus. The user's thread
        // speaks to the compositor only.
        sync_program();
        std::exception_ptr failure;
        std::thread user([&] {
            std::optional<SwayWindow> dialog;
            try {
                dialog = wait_for_report(report.title);
                for (auto const& key : input.keys)
                    m_session->key(key_combination(key));
                if (input.close_box)
                    m_session->close(*dialog);
                // Input that does nothing fails the case instead of hanging it.
                if (!SwaySession::wait_until([&] { return !m_session->find_window(report.title); })) {
                    m_session->close(*dialog);
                    throw std::runtime_error("the report was still open after the user's last step");
                }
            } catch (...) {
                failure = std::current_exception();
                if (!dialog)
                    close_report(report.title);
            }
        });
        int const answer = platform::backend().show_report(owner, report);
        user.join();
        if (failure)
            std::rethrow_exception(failure);
        return answer;
    }

    std::string lacks(Missing what) const override
    {
        switch (what) {
        case Missing::HiddenWindowSize:
            return "a Wayland window has no surface, and so no size, before it is first shown";
        case Missing::WindowIcon:
            return "Wayland has no protocol for a window's icon: the compositor takes it from the desktop file";
        }
        return {};
    }

private:
    static std::string title(platform::Window* window)
    {
        return static_cast<platform::wayland::WaylandWindow*>(window)->caption;
    }

    // Waits until the compositor has handled every request sent so far,
    // dispatching none of the events that come meanwhile: those are the
    // program's.
    static void sync_program()
    {
        wl_display* display = platform::wayland::g_connection.display;
        wl_event_queue* queue = wl_display_create_queue(display);
        auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
        bool done = false;
        static wl_callback_listener const listener { [](void* data, wl_callback* callback, std::uint32_t) {
            *static_cast<bool*>(data) = true;
            wl_callback_destroy(callback);
        } };
        wl_callback_add_listener(wl_display_sync(wrapper), &listener, &done);
        while (!done && wl_display_dispatch_queue(display, queue) != -1) { }
        wl_proxy_wrapper_destroy(wrapper);
        wl_event_queue_destroy(queue);
    }

    // The report's window, once it is on screen with the keyboard focus.
    SwayWindow wait_for_report(std::string const& report_title)
    {
        std::optional<SwayWindow> found;
        bool const shown = SwaySession::wait_until([&] {
            found = m_session->find_window(report_title);
            return found && found->visible && found->focused;
        });
        if (!shown)
            throw std::runtime_error("the report did not come up with the keyboard focus");
        return *found;
    }

    // Ends a report that the user could not play, so that the case fails
    // instead of hanging.
    void close_report(std::string const& report_title)
    {
        SwaySession::wait_until([&] {
            auto const shown = m_session->find_window(report_title);
            if (shown)
                m_session->close(*shown);
            return shown.has_value();
        });
    }

    std::unique_ptr<SwaySession> m_session;
};

} // namespace

std::unique_ptr<Driver> make_wayland_driver()
{
    return std::make_unique<WaylandDriver>();
}

} // namespace contract
