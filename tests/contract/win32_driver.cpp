// The Win32 back end as the contract suite drives it, under Wine as on
// Windows: pixels read from the window's DC, icons asked of the window, close
// requests and keys posted as the system posts them. The report runs its own
// modal loop on this thread, so the user plays it from a timer that loop
// dispatches.
#include "driver.h"

#include "platform/win32/win32_backend.h"

#include <stdexcept>
#include <string>

namespace contract {
namespace {

using platform::win32::native_handle;

// 0xAARRGGBB of a 32-bit bitmap, top row first.
std::vector<std::uint32_t> bitmap_pixels(HDC dc, HBITMAP bitmap, int width, int height)
{
    BITMAPINFO format {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    if (GetDIBits(dc, bitmap, 0, UINT(height), pixels.data(), &format, DIB_RGB_COLORS) != height)
        throw std::runtime_error("GetDIBits failed");
    return pixels;
}

platform::IconImage icon_image(HICON icon)
{
    ICONINFO info {};
    if (!GetIconInfo(icon, &info))
        throw std::runtime_error("GetIconInfo failed");
    BITMAP bitmap {};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    HDC const dc = GetDC(nullptr);
    platform::IconImage image { bitmap.bmWidth, bitmap.bmHeight, bitmap_pixels(dc, info.hbmColor, bitmap.bmWidth, bitmap.bmHeight) };
    ReleaseDC(nullptr, dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return image;
}

// The virtual key of a report key; letters are their capitals.
WPARAM virtual_key(platform::ReportKey const& key)
{
    using Name = platform::ReportKey::Name;
    switch (key.name) {
    case Name::Enter:
        return VK_RETURN;
    case Name::Space:
        return VK_SPACE;
    case Name::Escape:
        return VK_ESCAPE;
    case Name::Tab:
        return VK_TAB;
    case Name::Left:
        return VK_LEFT;
    case Name::Right:
        return VK_RIGHT;
    case Name::Up:
        return VK_UP;
    case Name::Down:
        return VK_DOWN;
    case Name::F4:
        return VK_F4;
    case Name::Letter:
        return WPARAM(key.letter >= 'a' && key.letter <= 'z' ? key.letter - 'a' + 'A' : key.letter);
    case Name::Other:
        break;
    }
    throw std::invalid_argument("no virtual key for ReportKey::Name::Other");
}

// Posts a key press to the control with the focus as the system would: down,
// the character for a letter, up; with Alt held, the system's variants.
void post_key(HWND focus, platform::ReportKey const& key)
{
    WPARAM const code = virtual_key(key);
    LPARAM const context = key.alt ? LPARAM(1) << 29 : 0;
    PostMessageW(focus, key.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, code, context | 1);
    if (key.name == platform::ReportKey::Name::Letter)
        PostMessageW(focus, key.alt ? WM_SYSCHAR : WM_CHAR, WPARAM(key.letter), context | 1);
    PostMessageW(focus, key.alt ? WM_SYSKEYUP : WM_KEYUP, code, context | 1 | LPARAM(0xC0000000));
}

// The user at the report: one step at each tick of a timer that the report's
// modal loop dispatches, each key a step of its own, then the close box.
struct ReportPlay {
    std::wstring title;
    ReportInput input;
    std::size_t next { 0 };
    bool closed { false };
    int ticks { 0 };
    // Still open long after it came up: ended here, so that input that does
    // nothing fails the case instead of hanging it.
    bool timed_out { false };
};

constexpr UINT s_tick_ms = 50;
constexpr int s_ticks_to_give_up = 200;

ReportPlay* s_play = nullptr;

void CALLBACK play_report(HWND, UINT, UINT_PTR, DWORD)
{
    ReportPlay& play = *s_play;
    HWND const dialog = FindWindowW(L"#32770", play.title.c_str());
    if (!dialog)
        return;
    if (++play.ticks == s_ticks_to_give_up) {
        play.timed_out = true;
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    // Not before the report is active and has the focus: a key posted sooner
    // goes to the window that had it.
    HWND const focus = GetFocus();
    if (!IsWindowVisible(dialog) || GetActiveWindow() != dialog || !(focus == dialog || IsChild(dialog, focus)))
        return;
    if (play.next < play.input.keys.size()) {
        post_key(focus, play.input.keys[play.next++]);
    } else if (play.input.close_box && !play.closed) {
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        play.closed = true;
    }
}

// Wine shows itself by an export of its own.
bool under_wine()
{
    HMODULE const ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

class Win32Driver final : public Driver {
public:
    void start() override
    {
        platform::use_backend(std::make_unique<platform::win32::Win32Backend>());
        platform::backend().initialize();
    }

    void stop() override { platform::use_backend(nullptr); }

    bool visible(platform::Window* window) override { return IsWindowVisible(native_handle(window)); }

    Size client_size(platform::Window* window) override
    {
        RECT rect {};
        GetClientRect(native_handle(window), &rect);
        return { rect.right - rect.left, rect.bottom - rect.top };
    }

    Pixels pixels(platform::Window* window) override
    {
        Size const size = client_size(window);
        HWND const hwnd = native_handle(window);
        HDC const window_dc = GetDC(hwnd);
        HDC const memory_dc = CreateCompatibleDC(window_dc);
        HBITMAP const copy = CreateCompatibleBitmap(window_dc, size.width, size.height);
        HGDIOBJ const old = SelectObject(memory_dc, copy);
        BOOL const copied = BitBlt(memory_dc, 0, 0, size.width, size.height, window_dc, 0, 0, SRCCOPY);
        SelectObject(memory_dc, old);
        Pixels result { size.width, size.height, {} };
        if (copied)
            result.rgb = bitmap_pixels(memory_dc, copy, size.width, size.height);
        DeleteObject(copy);
        DeleteDC(memory_dc);
        ReleaseDC(hwnd, window_dc);
        if (!copied)
            throw std::runtime_error("cannot copy the window's pixels");
        for (std::uint32_t& pixel : result.rgb)
            pixel &= 0xFFFFFF;
        return result;
    }

    // The small icon, then the big one when it is another.
    std::vector<platform::IconImage> icon(platform::Window* window) override
    {
        HWND const hwnd = native_handle(window);
        auto const small_icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));
        auto const big_icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
        std::vector<platform::IconImage> images;
        if (small_icon)
            images.push_back(icon_image(small_icon));
        if (big_icon && big_icon != small_icon)
            images.push_back(icon_image(big_icon));
        return images;
    }

    void request_close(platform::Window* window) override
    {
        PostMessageW(native_handle(window), WM_SYSCOMMAND, SC_CLOSE, 0);
    }

    int answer_report(platform::Window* owner, platform::Report const& report, ReportInput const& input) override
    {
        ReportPlay play;
        play.title = platform::win32::widen(report.title);
        play.input = input;
        s_play = &play;
        UINT_PTR const timer = SetTimer(nullptr, 0, s_tick_ms, play_report);
        int const answer = platform::backend().show_report(owner, report);
        KillTimer(nullptr, timer);
        s_play = nullptr;
        if (play.timed_out)
            throw std::runtime_error("the report was still open 10 s after it came up");
        return answer;
    }

    // Where Wine's behaviour differs from Windows'.
    std::string cannot_play(ReportInput const& input) const override
    {
        if (!under_wine())
            return {};
        for (auto const& key : input.keys) {
            // On Windows, Escape answers the task dialog as closing it does;
            // Wine 8's task dialog ignores it and stays open.
            if (key.name == platform::ReportKey::Name::Escape && platform::win32::task_dialog_available())
                return "Wine's task dialog does not answer Escape";
        }
        return {};
    }
};

} // namespace

std::vector<DriverEntry> native_drivers()
{
    return { { "Win32", []() -> std::unique_ptr<Driver> { return std::make_unique<Win32Driver>(); } } };
}

} // namespace contract
