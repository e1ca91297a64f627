// What every back end keeps of a window and a picture, declared once; a back
// end derives from these and adds only its native handles.
#pragma once

#include "platform/platform.h"

#include <memory>

namespace platform {

class Window {
public:
    Window(WindowListener* window_listener, bool is_application_window, int width, int height)
        : listener(window_listener)
        , application_window(is_application_window)
        , client_width(width)
        , client_height(height)
    {
    }
    // A back end's destructor frees its back buffer itself (release_back_buffer):
    // by the time this runs, its handles are gone.
    virtual ~Window() = default;
    Window(Window const&) = delete;
    Window& operator=(Window const&) = delete;

    WindowListener* const listener;
    bool const application_window;
    int client_width;
    int client_height;
    // Kept by the core (Backend) alone, as every back end means the same.
    bool visible() const { return m_visible; }
    // Invalidated or damaged, and not painted since.
    bool paint_pending() const { return m_paint_pending; }
    // Shown, and not painted since.
    bool first_frame_due() const { return m_first_frame_due; }
    // The icon kept by set_icon until send_icons.
    IconImages icon;
    bool icon_pending { false };

    // Draws the client area through the listener into the back buffer (made
    // again when the client size changed), then shows it.
    void paint();
    // Frees the back buffer, if there is one.
    void release_back_buffer();

protected:
    // A buffer of this size for paint to draw into.
    virtual void make_back_buffer(int width, int height) = 0;
    virtual void free_back_buffer() = 0;
    // A canvas on the back buffer.
    virtual std::unique_ptr<Canvas> back_buffer_canvas() = 0;
    // Puts the back buffer on screen.
    virtual void present() = 0;

private:
    friend class Backend;

    bool m_visible { false };
    bool m_paint_pending { false };
    bool m_first_frame_due { false };
    int m_back_width { 0 };
    int m_back_height { 0 };
};

class Bitmap {
public:
    Bitmap(int pixel_width, int pixel_height, bool is_blended)
        : width(pixel_width)
        , height(pixel_height)
        , blended(is_blended)
    {
    }
    virtual ~Bitmap() = default;
    Bitmap(Bitmap const&) = delete;
    Bitmap& operator=(Bitmap const&) = delete;

    int const width;
    int const height;
    // Drawn source-over; otherwise copied opaquely.
    bool const blended;
};

} // namespace platform
