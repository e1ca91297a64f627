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
    X11Canvas(Pixmap buffer, ::Picture& picture, int width, int height)
        : Canvas({ 0, 0, width, height })
        , m_buffer(buffer)
        , m_picture(picture)
    {
    }

private:
    void fill(Rect area, std::uint32_t rgb) override
    {
        Display* display = g_connection.display;
        XSetForeground(display, g_connection.gc, pixel_for(rgb));
        XFillRectangle(display, m_buffer, g_connection.gc, area.left, area.top, static_cast<unsigned>(area.width()),
            static_cast<unsigned>(area.height()));
    }

    void copy(Bitmap const& bitmap, int source_x, int source_y, Rect area) override
    {
        Display* display = g_connection.display;
        auto const& picture = static_cast<X11Bitmap const&>(bitmap);
        unsigned const width = static_cast<unsigned>(area.width());
        unsigned const height = static_cast<unsigned>(area.height());
        if (!bitmap.premultiplied) {
            XCopyArea(display, picture.pixmap, m_buffer, g_connection.gc, source_x, source_y, width, height, area.left,
                area.top);
            return;
        }
        if (m_picture == None)
            m_picture = XRenderCreatePicture(display, m_buffer, g_connection.screen_format, 0, nullptr);
        XRenderComposite(display, PictOpOver, picture.picture, None, m_picture, source_x, source_y, 0, 0, area.left,
            area.top, width, height);
    }

    Pixmap m_buffer;
    ::Picture& m_picture;
};

} // namespace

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

void X11Window::make_back_buffer(int width, int height)
{
    m_back_buffer = XCreatePixmap(g_connection.display, id, static_cast<unsigned>(width), static_cast<unsigned>(height),
        static_cast<unsigned>(g_connection.depth));
}

void X11Window::free_back_buffer()
{
    Display* display = g_connection.display;
    if (m_back_picture != None)
        XRenderFreePicture(display, m_back_picture);
    if (m_back_buffer != None)
        XFreePixmap(display, m_back_buffer);
    m_back_picture = None;
    m_back_buffer = None;
}

std::unique_ptr<Canvas> X11Window::back_buffer_canvas()
{
    return std::make_unique<X11Canvas>(m_back_buffer, m_back_picture, client_width, client_height);
}

void X11Window::present()
{
    XCopyArea(g_connection.display, m_back_buffer, id, g_connection.gc, 0, 0, static_cast<unsigned>(client_width),
        static_cast<unsigned>(client_height), 0, 0);
}

Bitmap* upload_bitmap(int width, int height, std::span<std::uint32_t const> pixels, bool premultiplied)
{
    auto bitmap = std::make_unique<X11Bitmap>(width, height, premultiplied);
    // The server may refuse the pixmap (too large, out of memory): that is
    // the caller's error, not a line on stderr and an empty area.
    ErrorTrap trap;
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
    return bitmap.release();
}

X11Bitmap::~X11Bitmap()
{
    Display* display = g_connection.display;
    if (!display)
        return;
    if (picture != None)
        XRenderFreePicture(display, picture);
    if (pixmap != None)
        XFreePixmap(display, pixmap);
}

} // namespace x11
} // namespace platform
