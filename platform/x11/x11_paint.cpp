// Painting on X11: pictures live on the server as pixmaps, made once; every
// paint draws into a back buffer that is then copied to the window in one
// request, so nothing flickers.
#include "x11_backend.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

using namespace x11;

int mask_shift(unsigned long mask)
{
    return mask ? std::countr_zero(mask) : 0;
}

// Scales an 8-bit channel into the bits of a visual's mask.
unsigned long place_channel(std::uint32_t value, unsigned long mask)
{
    if (!mask)
        return 0;
    int const bits = std::popcount(mask);
    unsigned long scaled = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
    return (scaled << mask_shift(mask)) & mask;
}

bool host_is_lsb_first()
{
    return std::endian::native == std::endian::little;
}

// Uploads 32-bit pixels to a new server pixmap of the given depth. convert
// turns 0xAARRGGBB into the pixmap's pixel value; without it the pixels are
// sent as they are, when the server's image format allows.
Pixmap upload(int width, int height, int depth, Visual* visual, std::span<std::uint32_t const> pixels,
    unsigned long (*convert)(std::uint32_t))
{
    Display* display = g_connection.display;
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
        static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image)
        throw error("cannot make an image of the picture");
    bool const native_words = image->bits_per_pixel == 32 && image->bytes_per_line == width * 4
        && (image->byte_order == LSBFirst) == host_is_lsb_first();
    if (native_words && !convert) {
        // The pixels are the image: nothing to copy.
        image->data = const_cast<char*>(reinterpret_cast<char const*>(pixels.data()));
    } else {
        image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * height));
        if (!image->data) {
            XDestroyImage(image);
            throw error("out of memory for the picture");
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint32_t argb = pixels[static_cast<std::size_t>(y) * width + x];
                XPutPixel(image, x, y, convert ? convert(argb) : argb);
            }
        }
    }
    Pixmap pixmap = XCreatePixmap(display, g_connection.root, static_cast<unsigned>(width),
        static_cast<unsigned>(height), static_cast<unsigned>(depth));
    GC gc = depth == g_connection.depth ? g_connection.gc : XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (gc != g_connection.gc)
        XFreeGC(display, gc);
    if (native_words && !convert)
        image->data = nullptr;
    XDestroyImage(image);
    return pixmap;
}

class X11Canvas final : public Canvas {
public:
    explicit X11Canvas(Window& window)
        : m_window(window)
    {
    }

    void fill_rect(Rect rect, std::uint32_t rgb) override
    {
        Rect area = intersect(rect, bounds());
        if (area.width() <= 0 || area.height() <= 0)
            return;
        Display* display = g_connection.display;
        XSetForeground(display, g_connection.gc, pixel_for(rgb));
        XFillRectangle(display, m_window.back_buffer, g_connection.gc, area.left, area.top,
            static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()));
    }

    void draw_bitmap(Bitmap const* bitmap, int x, int y, Rect clip) override
    {
        Rect area = intersect(intersect(clip, bounds()), { x, y, x + bitmap->width, y + bitmap->height });
        if (area.width() <= 0 || area.height() <= 0)
            return;
        Display* display = g_connection.display;
        unsigned const width = static_cast<unsigned>(area.width());
        unsigned const height = static_cast<unsigned>(area.height());
        if (!bitmap->premultiplied) {
            XCopyArea(display, bitmap->pixmap, m_window.back_buffer, g_connection.gc, area.left - x, area.top - y,
                width, height, area.left, area.top);
            return;
        }
        if (m_window.back_picture == None)
            m_window.back_picture = XRenderCreatePicture(display, m_window.back_buffer, g_connection.screen_format, 0, nullptr);
        XRenderComposite(display, PictOpOver, bitmap->picture, None, m_window.back_picture, area.left - x,
            area.top - y, 0, 0, area.left, area.top, width, height);
    }

private:
    Rect bounds() const { return { 0, 0, m_window.back_width, m_window.back_height }; }

    Window& m_window;
};

} // namespace

std::uint32_t button_face_color()
{
    return 0xF0F0F0;
}

namespace x11 {

unsigned long pixel_for(std::uint32_t rgb)
{
    Visual const* visual = g_connection.visual;
    return place_channel((rgb >> 16) & 0xFF, visual->red_mask) | place_channel((rgb >> 8) & 0xFF, visual->green_mask)
        | place_channel(rgb & 0xFF, visual->blue_mask);
}

void look_up_render()
{
    Display* display = g_connection.display;
    int event_base = 0;
    int error_base = 0;
    if (!XRenderQueryExtension(display, &event_base, &error_base)) {
        g_connection.render_missing = "the server cannot blend pictures (no RENDER extension)";
        return;
    }
    g_connection.screen_format = XRenderFindVisualFormat(display, g_connection.visual);
    g_connection.argb32_format = XRenderFindStandardFormat(display, PictStandardARGB32);
    if (!g_connection.screen_format || !g_connection.argb32_format)
        g_connection.render_missing = "the server has no picture format for blending";
}

void require_render()
{
    if (g_connection.render_missing)
        throw error(g_connection.render_missing);
}

void release_back_buffer(Window& window)
{
    Display* display = g_connection.display;
    if (window.back_picture != None)
        XRenderFreePicture(display, window.back_picture);
    if (window.back_buffer != None)
        XFreePixmap(display, window.back_buffer);
    window.back_picture = None;
    window.back_buffer = None;
    window.back_width = 0;
    window.back_height = 0;
}

void paint(Window& window)
{
    window.first_frame_due = false;
    if (!window.listener || window.width <= 0 || window.height <= 0)
        return;
    Display* display = g_connection.display;
    if (window.back_width != window.width || window.back_height != window.height) {
        release_back_buffer(window);
        window.back_buffer = XCreatePixmap(display, window.id, static_cast<unsigned>(window.width),
            static_cast<unsigned>(window.height), static_cast<unsigned>(g_connection.depth));
        window.back_width = window.width;
        window.back_height = window.height;
    }
    X11Canvas canvas(window);
    window.listener->on_paint(canvas);
    XCopyArea(display, window.back_buffer, window.id, g_connection.gc, 0, 0, static_cast<unsigned>(window.width),
        static_cast<unsigned>(window.height), 0, 0);
}

} // namespace x11

Bitmap* create_bitmap(int width, int height, std::span<std::uint32_t const> pixels, bool premultiplied)
{
    auto* bitmap = new Bitmap;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->premultiplied = premultiplied;
    // The server may refuse the pixmap (too large, out of memory): that is
    // the caller's error, not a line on stderr and an empty area.
    ErrorTrap trap;
    try {
        if (premultiplied) {
            require_render();
            // ARGB32 holds premultiplied 0xAARRGGBB as it is.
            bitmap->pixmap = upload(width, height, 32, nullptr, pixels, nullptr);
            bitmap->picture = XRenderCreatePicture(g_connection.display, bitmap->pixmap, g_connection.argb32_format, 0, nullptr);
        } else {
            // On the common screen a pixel value is the colour itself; the
            // server ignores the alpha byte.
            Visual const* visual = g_connection.visual;
            bool const plain = visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
            bitmap->pixmap = upload(width, height, g_connection.depth, g_connection.visual, pixels,
                plain ? nullptr : +[](std::uint32_t argb) { return pixel_for(argb & 0xFFFFFF); });
        }
        trap.check("cannot upload the picture");
    } catch (...) {
        destroy_bitmap(bitmap);
        throw;
    }
    return bitmap;
}

void destroy_bitmap(Bitmap* bitmap)
{
    if (!bitmap)
        return;
    Display* display = g_connection.display;
    if (display) {
        if (bitmap->picture != None)
            XRenderFreePicture(display, bitmap->picture);
        if (bitmap->pixmap != None)
            XFreePixmap(display, bitmap->pixmap);
    }
    delete bitmap;
}

} // namespace platform
