// The window icon on a real X server: the start-up sends it once a shown
// window's first frame is out, and without one when no frame comes. Here a
// second connection plays the window manager: it gets the map requests and
// maps a window only when the test says so.
#include "backend/backend_test.h"
#include "platform/startup.h"

#include <X11/Xatom.h>

#include <memory>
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
        m_window = platform::backend().create_window(params);
        m_images = std::make_shared<std::vector<platform::IconImage> const>(
            std::vector { platform::IconImage { 2, 1, { 0xFF102030, 0x80405060 } } });
    }
    void TearDown() override
    {
        platform::backend().destroy_window(m_window);
        XCloseDisplay(m_manager);
    }

    ::Window id() const { return platform::x11::native_handle(m_window); }

    // The icon property as the window manager reads it.
    std::vector<std::uint32_t> icon_property() const
    {
        platform::x11::sync();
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

    Display* m_manager { nullptr };
    Listener m_listener;
    platform::Window* m_window { nullptr };
    platform::IconImages m_images;
};

std::vector<std::uint32_t> const expected_icon { 2, 1, 0xFF102030, 0x80405060 };

TEST_F(IconTest, GoesOnceTheFirstFrameIsOut)
{
    platform::backend().set_icon(m_window, m_images);
    platform::backend().show_window(m_window);
    // The server has the window before the manager acts on it.
    platform::x11::sync();
    EXPECT_TRUE(icon_property().empty()) << "sent before the first frame";

    // The manager maps the window: it is exposed, and the start-up paints it
    // before the icon goes.
    XMapWindow(m_manager, id());
    XSync(m_manager, False);
    platform::after_first_frame(m_window);
    EXPECT_EQ(m_listener.paints, 1);
    EXPECT_EQ(icon_property(), expected_icon);
}

TEST_F(IconTest, GoesWithoutAFrameWhenTheWindowStaysUnmapped)
{
    platform::backend().set_icon(m_window, m_images);
    platform::backend().show_window(m_window);
    // Nothing comes for the program: the wait for a frame gives up.
    platform::after_first_frame(m_window);
    EXPECT_EQ(m_listener.paints, 0);
    EXPECT_EQ(icon_property(), expected_icon);
}

} // namespace
