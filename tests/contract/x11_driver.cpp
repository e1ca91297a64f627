// The X11 back end as the contract suite drives it: a server of its own
// without a window manager, and a second connection that looks and acts as a
// user and a window manager would. Whatever the program's connection has
// buffered is synced before the second one looks or acts: the server may
// otherwise take the second one's request first.
#include "driver.h"

#include "platform/x11/x11_backend.h"
#include "x_session.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <thread>

namespace contract {
namespace {

using namespace std::chrono_literals;

class X11Driver final : public Driver {
public:
    void start() override
    {
        // The user's connection acts from a second thread while the report
        // runs.
        XInitThreads();
        e2e::SessionOptions options;
        options.window_manager = false;
        m_session = std::make_unique<e2e::XSession>(options);
        setenv("DISPLAY", m_session->display_name().c_str(), 1);
        platform::use_backend(platform::x11::make_backend());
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
        XWindowAttributes attributes {};
        return XGetWindowAttributes(m_session->display(), id(window), &attributes)
            && attributes.map_state == IsViewable;
    }

    Size client_size(platform::Window* window) override
    {
        sync_program();
        auto const geometry = m_session->geometry(id(window));
        return { geometry.width, geometry.height };
    }

    Pixels pixels(platform::Window* window) override
    {
        sync_program();
        e2e::Image image = m_session->capture(id(window));
        return { image.width, image.height, std::move(image.pixels) };
    }

    std::vector<platform::IconImage> icon(platform::Window* window) override
    {
        sync_program();
        std::vector<platform::IconImage> images;
        auto const values = m_session->property32(id(window), "_NET_WM_ICON").value_or(std::vector<long> {});
        for (std::size_t at = 0; at + 2 <= values.size();) {
            platform::IconImage image { static_cast<int>(values[at]), static_cast<int>(values[at + 1]), {} };
            at += 2;
            std::size_t const count = static_cast<std::size_t>(image.width) * image.height;
            if (at + count > values.size())
                throw std::runtime_error("_NET_WM_ICON holds fewer pixels than its sizes say");
            for (std::size_t i = 0; i < count; ++i)
                image.argb.push_back(static_cast<std::uint32_t>(values[at + i]));
            at += count;
            images.push_back(std::move(image));
        }
        return images;
    }

    void request_close(platform::Window* window) override
    {
        sync_program();
        m_session->send_delete_window(id(window));
    }

    int answer_report(platform::Window* owner, platform::Report const& report, ReportInput const& input) override
    {
        // The report runs a loop of its own on this thread; the user acts from
        // another, once the report has the keyboard focus.
        sync_program();
        std::exception_ptr failure;
        std::thread user([&] {
            ::Window dialog = None;
            try {
                dialog = wait_for_report(owner);
                for (auto const& key : input.keys)
                    m_session->key(key_combination(key));
                if (input.close_box)
                    m_session->send_delete_window(dialog);
                // Input that does nothing fails the case instead of hanging it.
                if (!m_session->wait_until([&] { return !m_session->viewable(dialog); }, 5s)) {
                    m_session->send_delete_window(dialog);
                    throw std::runtime_error("the report was still open after the user's last step");
                }
            } catch (...) {
                failure = std::current_exception();
                if (!dialog)
                    close_other_windows(owner);
            }
        });
        int const answer = platform::backend().show_report(owner, report);
        user.join();
        if (failure)
            std::rethrow_exception(failure);
        return answer;
    }

private:
    static ::Window id(platform::Window* window) { return platform::x11::native_handle(window); }

    static void sync_program() { platform::x11::sync(); }

    // The report's window, once it is on screen with the keyboard focus,
    // which it takes as soon as it is mapped.
    ::Window wait_for_report(platform::Window* owner)
    {
        Display* display = m_session->display();
        ::Window found = None;
        bool const shown = m_session->wait_until([&] {
            ::Window focus = None;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(display)
                || (owner && focus == id(owner)))
                return false;
            XWindowAttributes attributes {};
            if (!XGetWindowAttributes(display, focus, &attributes) || attributes.map_state != IsViewable)
                return false;
            found = focus;
            return true;
        });
        if (!shown)
            throw std::runtime_error("the report did not come up with the keyboard focus");
        return found;
    }

    // Ends a report that the user could not play, so that the case fails
    // instead of hanging: a close request to every shown top-level window
    // but the owner, once there is one.
    void close_other_windows(platform::Window* owner)
    {
        m_session->wait_until([&] {
            bool closed = false;
            for (::Window window : m_session->client_windows()) {
                if ((!owner || window != id(owner)) && m_session->viewable(window)) {
                    m_session->send_delete_window(window);
                    closed = true;
                }
            }
            return closed;
        });
    }

    std::unique_ptr<e2e::XSession> m_session;
};

} // namespace

std::unique_ptr<Driver> make_x11_driver()
{
    return std::make_unique<X11Driver>();
}

} // namespace contract
