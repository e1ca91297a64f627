// Painting on X11: pictures live on the server as pixmaps, made once; every
// paint draws into a back buffer that is then copied to the window in one
// request, so nothing flickers.
#include "x11_backend.h"

#include "platform/pixels.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {
namespace {

using namespace x11;

// How the server wants the pixels of a pixmap of one depth.
struct ImageFormat {
    int bits_per_pixel { 0 };
    int scanline_pad { 0 };
};

int mask_shift(std::uint32_t mask)
{
    return mask ? std::countr_zero(mask) : 0;
}

// Scales an 8-bit channel into the bits of a visual's mask.
std::uint32_t place_channel(std::uint32_t value, std::uint32_t mask)
{
    if (!mask)
        return 0;
    int const bits = std::popcount(mask);
    std::uint32_t scaled = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
    return (scaled << mask_shift(mask)) & mask;
}

ImageFormat image_format(int depth)
{
    xcb_setup_t const* setup = xcb.get_setup(g_connection.connection);
    for (auto f = xcb.setup_pixmap_formats_iterator(setup); f.rem; xcb.format_next(&f)) {
        if (f.data->depth == depth)
            return { f.data->bits_per_pixel, f.data->scanline_pad };
    }
    return {};
}

// What upload reads: height rows, stride bytes apart, of width pixels each,
// either 0xAARRGGBB words (premultiplied for a blended bitmap) or bytes red,
// green, blue, alpha, not premultiplied.
struct SourceRows {
    std::uint8_t const* data;
    std::size_t stride;
    bool rgba8;
};

// Converted pixels go out in strips of about this many bytes: a small
// buffer, used again for every strip, is written before the first frame
// instead of a copy of the whole picture.
constexpr std::size_t converted_strip_bytes = 16384;

// Uploads pixels to a new server pixmap of the given depth, in strips that
// each fit in a request. convert turns 0xAARRGGBB into the pixmap's pixel
// value; without it the pixels are sent as they are, when the server's image
// format allows. The pixmap's requests are left for the bitmap to settle.
void upload(X11Bitmap& bitmap, int depth, SourceRows rows, std::uint32_t (*convert)(std::uint32_t))
{
    xcb_connection_t* c = g_connection.connection;
    int const width = bitmap.width;
    int const height = bitmap.height;
    ImageFormat const format = image_format(depth);
    int const bytes_per_pixel = format.bits_per_pixel / 8;
    if (format.bits_per_pixel % 8 != 0 || bytes_per_pixel < 1 || bytes_per_pixel > 4 || format.scanline_pad < 8)
        throw error("cannot make an image of the picture");
    int const pad_bytes = format.scanline_pad / 8;
    std::size_t const bytes_per_line
        = static_cast<std::size_t>((width * bytes_per_pixel + pad_bytes - 1) / pad_bytes * pad_bytes);
    bool const msb_first = xcb.get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    bool const native_words = bytes_per_pixel == 4 && bytes_per_line == static_cast<std::size_t>(width) * 4
        && msb_first == (std::endian::native == std::endian::big);
    // The pixels are the image when they need no change: nothing to copy.
    bool const as_they_are = native_words && !convert && !rows.rgba8 && rows.stride == bytes_per_line;

    bitmap.pixmap = xcb.generate_id(c);
    bitmap.made = xcb.create_pixmap_checked(c, static_cast<std::uint8_t>(depth), bitmap.pixmap, g_connection.root,
        static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    xcb_gcontext_t gc = g_connection.gc;
    if (depth != g_connection.depth) {
        gc = xcb.generate_id(c);
        bitmap.pending.push_back(xcb.create_gc_checked(c, gc, bitmap.pixmap, 0, nullptr));
    }
    // A strip as high as the request allows after its 24-byte header.
    std::size_t const request_bytes = static_cast<std::size_t>(xcb.get_maximum_request_length(c)) * 4;
    std::size_t strip_rows = std::max<std::size_t>(1, (request_bytes - 24) / std::max<std::size_t>(bytes_per_line, 1));
    std::vector<std::uint32_t> strip;
    if (!as_they_are) {
        strip_rows = std::min(strip_rows, std::max<std::size_t>(1, converted_strip_bytes / bytes_per_line));
        strip.assign((bytes_per_line * strip_rows + 3) / 4, 0);
    }
    auto* const converted = reinterpret_cast<std::uint8_t*>(strip.data());
    auto const premultiplied = [&](std::uint32_t argb) { return bitmap.blended ? pixels::premultiply(argb) : argb; };
    // Row y into the strip's buffer at out.
    auto const convert_row = [&](int y, std::uint8_t* out) {
        std::uint8_t const* in = rows.data + rows.stride * static_cast<std::size_t>(y);
        if (rows.rgba8 && native_words && !convert) {
            auto* const words = reinterpret_cast<std::uint32_t*>(out);
            pixels::argb_from_rgba8(in, static_cast<std::size_t>(width), words);
            if (bitmap.blended)
                pixels::premultiply({ words, static_cast<std::size_t>(width) });
            return;
        }
        for (int x = 0; x < width; ++x, out += bytes_per_pixel) {
            std::uint32_t argb;
            if (rows.rgba8)
                argb = premultiplied(pixels::argb(in[4 * x + 3], in[4 * x], in[4 * x + 1], in[4 * x + 2]));
            else
                std::memcpy(&argb, in + 4 * static_cast<std::size_t>(x), sizeof argb);
            std::uint32_t const value = convert ? convert(argb) : argb;
            for (int b = 0; b < bytes_per_pixel; ++b) {
                int const shift = 8 * (msb_first ? bytes_per_pixel - 1 - b : b);
                out[b] = static_cast<std::uint8_t>(value >> shift);
            }
        }
    };
    for (int top = 0; top < height; top += static_cast<int>(strip_rows)) {
        int const count = std::min(static_cast<int>(strip_rows), height - top);
        std::uint8_t const* data = rows.data + rows.stride * static_cast<std::size_t>(top);
        if (!as_they_are) {
            for (int y = 0; y < count; ++y)
                convert_row(top + y, converted + bytes_per_line * static_cast<std::size_t>(y));
            data = converted;
        }
        bitmap.pending.push_back(xcb.put_image_checked(c, XCB_IMAGE_FORMAT_Z_PIXMAP, bitmap.pixmap, gc,
            static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(count), 0, static_cast<std::int16_t>(top), 0,
            static_cast<std::uint8_t>(depth), static_cast<std::uint32_t>(bytes_per_line * static_cast<std::size_t>(count)),
            data));
    }
    if (gc != g_connection.gc)
        bitmap.pending.push_back(xcb.free_gc_checked(c, gc));
    // Sent now: the server makes it while the program goes on.
    xcb.flush(c);
}

class X11Canvas final : public Canvas {
public:
    X11Canvas(xcb_pixmap_t buffer, xcb_render_picture_t& picture, std::vector<X11Bitmap const*>& unsettled, int width,
        int height)
        : Canvas({ 0, 0, width, height })
        , m_buffer(buffer)
        , m_picture(picture)
        , m_unsettled(unsettled)
    {
    }

private:
    void fill(Rect area, std::uint32_t rgb) override
    {
        xcb_connection_t* c = g_connection.connection;
        std::uint32_t const foreground = pixel_for(rgb);
        xcb.change_gc(c, g_connection.gc, XCB_GC_FOREGROUND, &foreground);
        xcb_rectangle_t const rectangle { static_cast<std::int16_t>(area.left), static_cast<std::int16_t>(area.top),
            static_cast<std::uint16_t>(area.width()), static_cast<std::uint16_t>(area.height()) };
        xcb.poly_fill_rectangle(c, m_buffer, g_connection.gc, 1, &rectangle);
    }

    void copy(Bitmap const& bitmap, int source_x, int source_y, Rect area) override
    {
        xcb_connection_t* c = g_connection.connection;
        auto const& picture = static_cast<X11Bitmap const&>(bitmap);
        if (picture.pixmap == XCB_NONE)
            return;
        // Drawing a bitmap the server may yet refuse: its failure is the
        // bitmap's, read when it is settled, and no line on stderr.
        bool const unsettled = !picture.settled();
        if (unsettled && std::ranges::find(m_unsettled, &picture) == m_unsettled.end())
            m_unsettled.push_back(&picture);
        auto const width = static_cast<std::uint16_t>(area.width());
        auto const height = static_cast<std::uint16_t>(area.height());
        xcb_void_cookie_t drawn;
        if (!bitmap.blended) {
            drawn = (unsettled ? xcb.copy_area_checked : xcb.copy_area)(c, picture.pixmap, m_buffer, g_connection.gc,
                static_cast<std::int16_t>(source_x), static_cast<std::int16_t>(source_y), static_cast<std::int16_t>(area.left),
                static_cast<std::int16_t>(area.top), width, height);
        } else {
            if (m_picture == XCB_NONE) {
                m_picture = xcb.generate_id(c);
                xcb.render_create_picture(c, m_picture, m_buffer, g_connection.screen_format, 0, nullptr);
            }
            drawn = (unsettled ? xcb.render_composite_checked : xcb.render_composite)(c, XCB_RENDER_PICT_OP_OVER,
                picture.picture, XCB_NONE, m_picture, static_cast<std::int16_t>(source_x), static_cast<std::int16_t>(source_y),
                0, 0, static_cast<std::int16_t>(area.left), static_cast<std::int16_t>(area.top), width, height);
        }
        if (unsettled)
            picture.pending.push_back(drawn);
    }

    xcb_pixmap_t m_buffer;
    xcb_render_picture_t& m_picture;
    std::vector<X11Bitmap const*>& m_unsettled;
};

xcb_render_query_version_cookie_t s_version_cookie;
xcb_render_query_pict_formats_cookie_t s_formats_cookie;
bool s_render_asked = false;

bool is_argb32(xcb_render_pictforminfo_t const& format)
{
    auto const& d = format.direct;
    return format.type == XCB_RENDER_PICT_TYPE_DIRECT && format.depth == 32 && d.alpha_shift == 24 && d.alpha_mask == 0xFF
        && d.red_shift == 16 && d.red_mask == 0xFF && d.green_shift == 8 && d.green_mask == 0xFF && d.blue_shift == 0
        && d.blue_mask == 0xFF;
}

} // namespace

namespace x11 {

std::uint32_t pixel_for(std::uint32_t rgb)
{
    xcb_visualtype_t const* visual = g_connection.visual;
    return place_channel((rgb >> 16) & 0xFF, visual->red_mask) | place_channel((rgb >> 8) & 0xFF, visual->green_mask)
        | place_channel(rgb & 0xFF, visual->blue_mask);
}

void ask_for_render()
{
    xcb_connection_t* c = g_connection.connection;
    xcb_query_extension_reply_t const* render = xcb.get_extension_data(c, xcb.render_id);
    s_render_asked = render && render->present;
    if (!s_render_asked)
        return;
    s_version_cookie = xcb.render_query_version(c, XCB_RENDER_MAJOR_VERSION, XCB_RENDER_MINOR_VERSION);
    s_formats_cookie = xcb.render_query_pict_formats(c);
}

void look_up_render()
{
    xcb_connection_t* c = g_connection.connection;
    if (!s_render_asked) {
        g_connection.render_missing = "the server cannot blend pictures (no RENDER extension)";
        return;
    }
    s_render_asked = false;
    std::free(xcb.render_query_version_reply(c, s_version_cookie, nullptr));
    xcb_render_query_pict_formats_reply_t* formats = xcb.render_query_pict_formats_reply(c, s_formats_cookie, nullptr);
    if (formats) {
        for (auto f = xcb.render_query_pict_formats_formats_iterator(formats); f.rem; xcb.render_pictforminfo_next(&f)) {
            if (is_argb32(*f.data)) {
                g_connection.argb32_format = f.data->id;
                break;
            }
        }
        xcb_visualid_t const visual = g_connection.visual->visual_id;
        for (auto s = xcb.render_query_pict_formats_screens_iterator(formats); s.rem; xcb.render_pictscreen_next(&s)) {
            for (auto d = xcb.render_pictscreen_depths_iterator(s.data); d.rem; xcb.render_pictdepth_next(&d)) {
                for (auto v = xcb.render_pictdepth_visuals_iterator(d.data); v.rem; xcb.render_pictvisual_next(&v)) {
                    if (v.data->visual == visual)
                        g_connection.screen_format = v.data->format;
                }
            }
        }
        std::free(formats);
    }
    if (g_connection.screen_format == XCB_NONE || g_connection.argb32_format == XCB_NONE)
        g_connection.render_missing = "the server has no picture format for blending";
}

void require_render()
{
    if (g_connection.render_missing)
        throw error(g_connection.render_missing);
}

void X11Window::make_back_buffer(int width, int height)
{
    m_back_buffer = xcb.generate_id(g_connection.connection);
    xcb.create_pixmap(g_connection.connection, static_cast<std::uint8_t>(g_connection.depth), m_back_buffer, id,
        static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
}

void X11Window::free_back_buffer()
{
    xcb_connection_t* c = g_connection.connection;
    if (m_back_picture != XCB_NONE)
        xcb.render_free_picture(c, m_back_picture);
    if (m_back_buffer != XCB_NONE)
        xcb.free_pixmap(c, m_back_buffer);
    m_back_picture = XCB_NONE;
    m_back_buffer = XCB_NONE;
}

std::unique_ptr<Canvas> X11Window::back_buffer_canvas()
{
    m_unsettled.clear();
    return std::make_unique<X11Canvas>(m_back_buffer, m_back_picture, m_unsettled, client_width, client_height);
}

void X11Window::present()
{
    xcb.copy_area(g_connection.connection, m_back_buffer, id, g_connection.gc, 0, 0, 0, 0,
        static_cast<std::uint16_t>(client_width), static_cast<std::uint16_t>(client_height));
    // The frame goes out first; what the server says of its bitmaps after.
    xcb.flush(g_connection.connection);
    std::optional<Error> refused;
    for (X11Bitmap const* bitmap : std::exchange(m_unsettled, {})) {
        try {
            bitmap->settle();
        } catch (Error const& error) {
            if (!refused)
                refused = error;
        }
    }
    if (refused)
        throw *refused;
}

namespace {

Bitmap* upload_bitmap(int width, int height, SourceRows rows, bool blended)
{
    auto bitmap = std::make_unique<X11Bitmap>(width, height, blended);
    if (blended) {
        require_render();
        // ARGB32 holds premultiplied 0xAARRGGBB as it is.
        upload(*bitmap, 32, rows, nullptr);
        bitmap->picture = xcb.generate_id(g_connection.connection);
        bitmap->picture_made = xcb.render_create_picture_checked(g_connection.connection, bitmap->picture, bitmap->pixmap,
            g_connection.argb32_format, 0, nullptr);
    } else {
        // On the common screen a pixel value is the colour itself; the
        // server ignores the alpha byte.
        xcb_visualtype_t const* visual = g_connection.visual;
        bool const plain = visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
        upload(*bitmap, g_connection.depth, rows,
            plain ? nullptr : +[](std::uint32_t argb) { return pixel_for(argb & 0xFFFFFF); });
    }
    return bitmap.release();
}

} // namespace

Bitmap* upload_bitmap(int width, int height, std::span<std::uint32_t const> pixels, bool premultiplied)
{
    SourceRows const rows { reinterpret_cast<std::uint8_t const*>(pixels.data()), static_cast<std::size_t>(width) * 4, false };
    return upload_bitmap(width, height, rows, premultiplied);
}

Bitmap* upload_bitmap_of_rows(int width, int height, std::uint8_t const* rgba, std::size_t stride, bool blended)
{
    return upload_bitmap(width, height, SourceRows { rgba, stride, true }, blended);
}

void X11Bitmap::settle() const
{
    if (settled())
        return;
    xcb_connection_t* c = g_connection.connection;
    int code = 0;
    auto const failed = [&](xcb_void_cookie_t cookie) {
        xcb_generic_error_t* failure = xcb.request_check(c, cookie);
        if (!failure)
            return false;
        if (code == 0)
            code = failure->error_code;
        std::free(failure);
        return true;
    };
    // What was never made is not freed.
    if (failed(*std::exchange(made, std::nullopt)))
        pixmap = XCB_NONE;
    if (picture_made && failed(*std::exchange(picture_made, std::nullopt)))
        picture = XCB_NONE;
    for (xcb_void_cookie_t const cookie : std::exchange(pending, {}))
        failed(cookie);
    if (code == 0)
        return;
    // The server may refuse the pixmap (too large, out of memory): that is
    // the caller's error, not a line on stderr and an empty area.
    if (picture != XCB_NONE)
        xcb.render_free_picture(c, std::exchange(picture, XCB_NONE));
    if (pixmap != XCB_NONE)
        xcb.free_pixmap(c, std::exchange(pixmap, XCB_NONE));
    throw error("cannot upload the picture", code);
}

X11Bitmap::~X11Bitmap()
{
    xcb_connection_t* c = g_connection.connection;
    if (!c)
        return;
    // Never drawn: a refusal frees what was made, and goes unsaid.
    try {
        settle();
    } catch (Error const&) {
    }
    if (picture != XCB_NONE)
        xcb.render_free_picture(c, picture);
    if (pixmap != XCB_NONE)
        xcb.free_pixmap(c, pixmap);
}

} // namespace x11
} // namespace platform
