// The X11 back end's window icon on a real X server: it waits for the first
// frame of a shown window, and goes without it when no frame comes. Here a
// second connection plays the window manager: it gets the map requests and
// maps a window only when the test says so.
#include "backend/backend_test.h"

#include <X11/Xatom.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Listener : platform::WindowListener {
    void on_paint(platform::Canvas&) override { ++paints; }
    void on_close_request() override { }
    int paints { 0 };
};

class IconTest : public BackendTest {
protected:
    void SetUp() override
    {
        m_manager = XOpenDisplay(s_session->display_name().c_str());
        ASSERT_NE(m_manager, nullptr);
        XSelectInput(m_manager, DefaultRootWindow(m_manager), SubstructureRedirectMask);
        XSync(m_manager, False);
        platform::WindowParams params;
        params.caption = "icon test";
        params.client_width = 64;
        params.client_height = 48;
        params.listener = &m_listener;
        m_window = platform::create_window(params);
        m_images = std::make_shared<std::vector<platform::IconImage> const>(
            std::vector { platform::IconImage { 2, 1, { 0xFF102030, 0x80405060 } } });
    }
    void TearDown() override
    {
        platform::destroy_window(m_window);
        XCloseDisplay(m_manager);
    }

    ::Window id() const { return m_window->id; }

    // The icon property as the window manager reads it.
    std::vector<std::uint32_t> icon_property() const
    {
        XSync(platform::x11::display(), False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(m_manager, id(), XInternAtom(m_manager, "_NET_WM_ICON", False), 0, 1024, False, XA_CARDINAL, &type,
            &format, &count, &after, &data);
        // Format-32 values arrive as longs, sign-extended.
        std::vector<std::uint32_t> values;
        if (data && format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data)
            XFree(data);
        return values;
    }

    // An event for the program's window, so that a wait for events ends;
    // on its way to the program once this returns.
    void wake() const
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = id();
        event.xclient.message_type = XInternAtom(m_manager, "LOGOVIEW_TEST_WAKE", False);
        event.xclient.format = 32;
        XSendEvent(m_manager, id(), False, NoEventMask, &event);
        XSync(m_manager, False);
    }

    Display* m_manager { nullptr };
    Listener m_listener;
    platform::Window* m_window { nullptr };
    platform::IconImages m_images;
};

std::vector<std::uint32_t> const expected_icon { 2, 1, 0xFF102030, 0x80405060 };

TEST_F(IconTest, WaitsForTheFirstFrameOfAShownWindow)
{
    platform::set_icon(m_window, m_images);
    platform::show_window(m_window);
    wake();
    platform::wait_message();
    platform::process_messages();
    EXPECT_TRUE(icon_property().empty()) << "sent before the first frame";

    // The manager maps the window: it is exposed and painted.
    XMapWindow(m_manager, id());
    XSync(m_manager, False);
    for (int i = 0; i < 100 && m_listener.paints == 0; ++i) {
        platform::process_messages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(m_listener.paints, 1);
    wake();
    platform::wait_message();
    EXPECT_EQ(icon_property(), expected_icon);
}

TEST_F(IconTest, GoesWithoutAFrameWhenTheWindowStaysUnmapped)
{
    platform::set_icon(m_window, m_images);
    platform::show_window(m_window);
    // The program's loop, with nothing coming for it but a wake-up now and
    // then, far apart.
    std::atomic<bool> done { false };
    std::thread waker([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            wake();
        }
    });
    auto const start = std::chrono::steady_clock::now();
    std::vector<std::uint32_t> icon;
    while (icon.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        platform::process_messages();
        platform::wait_message();
        icon = icon_property();
    }
    done = true;
    waker.join();
    EXPECT_EQ(m_listener.paints, 0);
    EXPECT_EQ(icon, expected_icon);
}

} // namespace
