// Painting on Win32: pictures are 32-bit DIB sections made once; every paint
// draws into a memory back buffer that is then copied to the window in one
// BitBlt, so nothing flickers.
#include "win32_backend.h"

#include <cstring>

namespace platform {
namespace {

using namespace win32;

class Win32Canvas final : public Canvas {
public:
    explicit Win32Canvas(Window& window)
        : m_window(window)
        , m_source_dc(CreateCompatibleDC(window.back_dc))
    {
        if (!m_source_dc)
            throw error("cannot make a drawing context");
    }

    ~Win32Canvas() override { DeleteDC(m_source_dc); }

    Win32Canvas(Win32Canvas const&) = delete;
    Win32Canvas& operator=(Win32Canvas const&) = delete;

    void fill_rect(Rect rect, std::uint32_t rgb) override
    {
        Rect const area = intersect(rect, bounds());
        if (area.width() <= 0 || area.height() <= 0)
            return;
        HDC const dc = m_window.back_dc;
        SetDCBrushColor(dc, RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        RECT const native { area.left, area.top, area.right, area.bottom };
        FillRect(dc, &native, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    }

    void draw_bitmap(Bitmap const* bitmap, int x, int y, Rect clip) override
    {
        Rect const area = intersect(intersect(clip, bounds()), { x, y, x + bitmap->width, y + bitmap->height });
        if (area.width() <= 0 || area.height() <= 0)
            return;
        HGDIOBJ const old = SelectObject(m_source_dc, bitmap->handle);
        if (!bitmap->premultiplied) {
            BitBlt(m_window.back_dc, area.left, area.top, area.width(), area.height(), m_source_dc, area.left - x,
                area.top - y, SRCCOPY);
        } else {
            // Source over, with each pixel's own (premultiplied) alpha.
            BLENDFUNCTION const blend { AC_SRC_OVER, 0, 255, AC_SRC_ALPHA };
            AlphaBlend(m_window.back_dc, area.left, area.top, area.width(), area.height(), m_source_dc,
                area.left - x, area.top - y, area.width(), area.height(), blend);
        }
        SelectObject(m_source_dc, old);
    }

private:
    Rect bounds() const { return { 0, 0, m_window.back_width, m_window.back_height }; }

    Window& m_window;
    HDC m_source_dc;
};

// A back buffer of the client's size, made anew when the size changes.
void prepare_back_buffer(Window& window, HDC window_dc, int width, int height)
{
    if (window.back_dc && window.back_width == width && window.back_height == height)
        return;
    release_back_buffer(window);
    window.back_dc = CreateCompatibleDC(window_dc);
    window.back_bitmap = window.back_dc ? CreateCompatibleBitmap(window_dc, width, height) : nullptr;
    if (!window.back_bitmap) {
        Error const failure = error("cannot make the back buffer");
        release_back_buffer(window);
        throw failure;
    }
    window.back_old_bitmap = SelectObject(window.back_dc, window.back_bitmap);
    window.back_width = width;
    window.back_height = height;
}

} // namespace

std::uint32_t button_face_color()
{
    COLORREF const color = GetSysColor(COLOR_BTNFACE);
    return std::uint32_t(GetRValue(color)) << 16 | std::uint32_t(GetGValue(color)) << 8 | GetBValue(color);
}

namespace win32 {

void release_back_buffer(Window& window)
{
    if (window.back_dc) {
        if (window.back_old_bitmap)
            SelectObject(window.back_dc, window.back_old_bitmap);
        DeleteDC(window.back_dc);
    }
    if (window.back_bitmap)
        DeleteObject(window.back_bitmap);
    window.back_dc = nullptr;
    window.back_bitmap = nullptr;
    window.back_old_bitmap = nullptr;
    window.back_width = 0;
    window.back_height = 0;
}

void paint(Window& window)
{
    PAINTSTRUCT paint_info;
    HDC const dc = BeginPaint(window.hwnd, &paint_info);
    if (!dc)
        return;
    // EndPaint must follow whatever happens in between.
    struct PaintEnd {
        HWND hwnd;
        PAINTSTRUCT* info;
        ~PaintEnd() { EndPaint(hwnd, info); }
    } const end { window.hwnd, &paint_info };

    RECT client {};
    GetClientRect(window.hwnd, &client);
    int const width = client.right - client.left;
    int const height = client.bottom - client.top;
    // The application window has nothing to show; a minimised one no area.
    if (window.application_window || !window.listener || width <= 0 || height <= 0)
        return;
    prepare_back_buffer(window, dc, width, height);
    {
        Win32Canvas canvas(window);
        window.listener->on_paint(canvas);
    }
    BitBlt(dc, 0, 0, width, height, window.back_dc, 0, 0, SRCCOPY);
}

} // namespace win32

Bitmap* create_bitmap(int width, int height, std::span<std::uint32_t const> pixels, bool premultiplied)
{
    // 0xAARRGGBB words are the bytes blue, green, red, alpha: a 32-bit DIB's
    // own layout, with alpha where AlphaBlend looks for it.
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP const handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!handle)
        throw error("cannot make a bitmap of the picture");
    std::memcpy(bits, pixels.data(), static_cast<std::size_t>(width) * height * sizeof(std::uint32_t));
    auto* bitmap = new Bitmap;
    bitmap->handle = handle;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->premultiplied = premultiplied;
    return bitmap;
}

void destroy_bitmap(Bitmap* bitmap)
{
    if (!bitmap)
        return;
    DeleteObject(bitmap->handle);
    delete bitmap;
}

} // namespace platform
