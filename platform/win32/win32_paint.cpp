// Painting on Win32: pictures are 32-bit DIB sections made once; every paint
// draws into a memory back buffer that is then copied to the window in one
// BitBlt, so nothing flickers.
#include "win32_backend.h"

#include <cstring>

namespace platform::win32 {
namespace {

class Win32Canvas final : public Canvas {
public:
    Win32Canvas(HDC target, Rect bounds)
        : Canvas(bounds)
        , m_target(target)
        , m_source_dc(CreateCompatibleDC(target))
    {
        if (!m_source_dc)
            throw error("cannot make a drawing context");
    }

    ~Win32Canvas() override { DeleteDC(m_source_dc); }

    Win32Canvas(Win32Canvas const&) = delete;
    Win32Canvas& operator=(Win32Canvas const&) = delete;

protected:
    void fill(Rect area, std::uint32_t rgb) override
    {
        SetDCBrushColor(m_target, RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        RECT const native { area.left, area.top, area.right, area.bottom };
        FillRect(m_target, &native, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    }

    void copy(Bitmap const& base, int source_x, int source_y, Rect area) override
    {
        auto const& bitmap = static_cast<Win32Bitmap const&>(base);
        HGDIOBJ const old = SelectObject(m_source_dc, bitmap.handle);
        if (!bitmap.blended) {
            BitBlt(m_target, area.left, area.top, area.width(), area.height(), m_source_dc, source_x, source_y,
                SRCCOPY);
        } else {
            // Source over, with each pixel's own (premultiplied) alpha.
            BLENDFUNCTION const blend { AC_SRC_OVER, 0, 255, AC_SRC_ALPHA };
            AlphaBlend(m_target, area.left, area.top, area.width(), area.height(), m_source_dc, source_x, source_y,
                area.width(), area.height(), blend);
        }
        SelectObject(m_source_dc, old);
    }

private:
    HDC m_target;
    HDC m_source_dc;
};

} // namespace

void Win32Window::paint_now()
{
    PAINTSTRUCT paint_info;
    HDC const dc = BeginPaint(hwnd, &paint_info);
    if (!dc)
        return;
    // EndPaint must follow whatever happens in between.
    struct PaintEnd {
        Win32Window& window;
        PAINTSTRUCT* info;
        ~PaintEnd()
        {
            window.m_paint_dc = nullptr;
            EndPaint(window.hwnd, info);
        }
    } const end { *this, &paint_info };
    // The application window has nothing to show.
    if (application_window)
        return;
    m_paint_dc = dc;
    paint();
}

void Win32Window::make_back_buffer(int width, int height)
{
    back_dc = CreateCompatibleDC(m_paint_dc);
    back_bitmap = back_dc ? CreateCompatibleBitmap(m_paint_dc, width, height) : nullptr;
    if (!back_bitmap) {
        Error const failure = error("cannot make the back buffer");
        free_back_buffer();
        throw failure;
    }
    back_old_bitmap = SelectObject(back_dc, back_bitmap);
}

void Win32Window::free_back_buffer()
{
    if (back_dc) {
        if (back_old_bitmap)
            SelectObject(back_dc, back_old_bitmap);
        DeleteDC(back_dc);
    }
    if (back_bitmap)
        DeleteObject(back_bitmap);
    back_dc = nullptr;
    back_bitmap = nullptr;
    back_old_bitmap = nullptr;
}

std::unique_ptr<Canvas> Win32Window::back_buffer_canvas()
{
    return std::make_unique<Win32Canvas>(back_dc, client_rect(this));
}

void Win32Window::present()
{
    BitBlt(m_paint_dc, 0, 0, client_width, client_height, back_dc, 0, 0, SRCCOPY);
}

Bitmap* Win32Backend::create_bitmap(int width, int height, std::unique_ptr<std::uint32_t[]> pixels, bool premultiplied)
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
    std::memcpy(bits, pixels.get(), static_cast<std::size_t>(width) * height * sizeof(std::uint32_t));
    return new Win32Bitmap(width, height, premultiplied, handle);
}

} // namespace platform::win32
