// The Win32 back end: start-up, the application window and the top-level
// windows it owns, the window procedure, and the event loop.
#include "win32_backend.h"

#include <commctrl.h>
#include <objbase.h>

#include <cstring>
#include <utility>

namespace platform {
namespace {

using namespace win32;

struct State {
    bool initialized { false };
    bool com_started { false };
    HINSTANCE instance { nullptr };
    // The class icon, from MAINICON or the system's; shared, never destroyed.
    HICON class_icon { nullptr };
    int screen_depth { 0 };
    std::vector<Window*> windows;
};

State s_state;
std::exception_ptr s_pending_error;

constexpr DWORD s_application_style = WS_POPUP | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX;
// A sizeable frame with the window menu, minimise and maximise boxes.
constexpr DWORD s_form_style = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX
    | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
constexpr DWORD s_form_ex_style = WS_EX_CONTROLPARENT;

Window* owner_of(Window const& window)
{
    return find_window(GetWindow(window.hwnd, GW_OWNER));
}

// Minimising a window that the application window owns minimises the
// application window instead, which holds the taskbar entry: it takes the
// window's place and width at zero height, the window hides, and the
// application window goes to the taskbar.
void minimize_to_application_window(Window& window, Window& application)
{
    RECT rect {};
    GetWindowRect(window.hwnd, &rect);
    SetWindowPos(application.hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, 0,
        SWP_NOZORDER | SWP_NOACTIVATE);
    window.minimized_away = true;
    ShowWindow(window.hwnd, SW_HIDE);
    ShowWindow(application.hwnd, SW_MINIMIZE);
}

// The application window restored: the windows its minimise hid come back,
// not activated. They never stopped being visible to the program, so no show
// event is raised.
void restore_from_application_window(Window& application)
{
    for (Window* window : s_state.windows) {
        if (window->minimized_away && owner_of(*window) == &application) {
            window->minimized_away = false;
            ShowWindow(window->hwnd, SW_SHOWNA);
        }
    }
}

LRESULT handle_message(Window* window, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (!window)
        return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
    case WM_PAINT:
        paint(*window);
        return 0;
    case WM_ERASEBKGND:
        // Every paint covers the whole client area from its back buffer.
        return 1;
    case WM_CLOSE:
        // The listener decides; closing never destroys the window here.
        if (window->listener)
            window->listener->on_close_request();
        return 0;
    case WM_SYSCOMMAND:
        switch (wparam & 0xFFF0) {
        case SC_MINIMIZE:
            if (Window* application = owner_of(*window); application && application->application_window) {
                minimize_to_application_window(*window, *application);
                return 0;
            }
            break;
        case SC_RESTORE:
            if (window->application_window) {
                LRESULT const result = DefWindowProcW(hwnd, message, wparam, lparam);
                restore_from_application_window(*window);
                return result;
            }
            break;
        }
        break;
    case WM_NCDESTROY:
        // Destroyed by the system (with its owner, say) before destroy_window.
        release_back_buffer(*window);
        window->hwnd = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        window = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW const*>(lparam)->lpCreateParams);
        window->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    // The listener guards its own work; this catches what escapes it, or the
    // back end's own failures, and hands them on past the system's frames.
    try {
        return handle_message(window, hwnd, message, wparam, lparam);
    } catch (...) {
        keep_pending_error(std::current_exception());
        return message == WM_NCCREATE ? FALSE : 0;
    }
}

Window* create_native(DWORD ex_style, std::wstring const& caption, DWORD style, RECT const& rect, HWND owner,
    WindowListener* listener, bool application_window)
{
    auto* window = new Window;
    window->listener = listener;
    window->application_window = application_window;
    HWND const hwnd = CreateWindowExW(ex_style, window_class_name, caption.c_str(), style, rect.left, rect.top,
        rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, s_state.instance, window);
    if (!hwnd) {
        Error const failure = error("cannot create a window");
        delete window;
        rethrow_pending_error();
        throw failure;
    }
    s_state.windows.push_back(window);
    rethrow_pending_error();
    return window;
}

void destroy_icons(Window& window)
{
    if (window.small_icon)
        DestroyIcon(window.small_icon);
    if (window.big_icon && window.big_icon != window.small_icon)
        DestroyIcon(window.big_icon);
    window.small_icon = nullptr;
    window.big_icon = nullptr;
}

// A 32-bit icon from non-premultiplied ARGB: the colour bitmap carries the
// alpha, the mask marks the fully transparent pixels for old-style drawing.
HICON make_icon(IconImage const& image)
{
    BITMAPV5HEADER header {};
    header.bV5Size = sizeof header;
    header.bV5Width = image.width;
    header.bV5Height = -image.height;  // top row first
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC const screen = GetDC(nullptr);
    HBITMAP const color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO const*>(&header), DIB_RGB_COLORS,
        &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!color)
        throw error("cannot make an icon bitmap");
    std::memcpy(bits, image.argb.data(), image.argb.size() * sizeof(std::uint32_t));

    // Monochrome rows are padded to 16 bits; a set bit is transparent.
    int const stride = (image.width + 15) / 16 * 2;
    std::vector<std::uint8_t> mask_bits(static_cast<std::size_t>(stride) * image.height, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if ((image.argb[static_cast<std::size_t>(y) * image.width + x] >> 24) == 0)
                mask_bits[static_cast<std::size_t>(y) * stride + x / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
    }
    HBITMAP const mask = CreateBitmap(image.width, image.height, 1, 1, mask_bits.data());
    ICONINFO info {};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = color;
    HICON const icon = mask ? CreateIconIndirect(&info) : nullptr;
    DWORD const code = GetLastError();
    DeleteObject(color);
    if (mask)
        DeleteObject(mask);
    if (!icon)
        throw error("cannot make an icon", code);
    return icon;
}

} // namespace

namespace win32 {

std::vector<Window*> const& windows()
{
    return s_state.windows;
}

Window* find_window(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    for (Window* window : s_state.windows) {
        if (window->hwnd == hwnd)
            return window;
    }
    return nullptr;
}

void keep_pending_error(std::exception_ptr error)
{
    // The first one is the cause; later ones follow from it.
    if (!s_pending_error)
        s_pending_error = std::move(error);
}

void rethrow_pending_error()
{
    if (s_pending_error)
        std::rethrow_exception(std::exchange(s_pending_error, nullptr));
}

} // namespace win32

void initialize()
{
    if (s_state.initialized)
        return;
    s_state.instance = GetModuleHandleW(nullptr);
    // OLE and the common controls come before any window; the report's task
    // dialog belongs to the latter.
    s_state.com_started = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    INITCOMMONCONTROLSEX controls { sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES };
    InitCommonControlsEx(&controls);

    s_state.class_icon = LoadIconW(s_state.instance, L"MAINICON");
    if (!s_state.class_icon)
        s_state.class_icon = LoadIconW(nullptr, IDI_APPLICATION);
    WNDCLASSEXW window_class {};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = s_state.instance;
    window_class.hIcon = s_state.class_icon;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // No background brush: windows paint their whole client area themselves.
    window_class.hbrBackground = nullptr;
    window_class.lpszClassName = window_class_name;
    if (!RegisterClassExW(&window_class)) {
        Error const failure = error("cannot register the window class");
        if (s_state.com_started)
            CoUninitialize();
        s_state = {};
        throw failure;
    }

    HDC const screen = GetDC(nullptr);
    s_state.screen_depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    s_state.initialized = true;
}

void finalize()
{
    if (!s_state.initialized)
        return;
    while (!s_state.windows.empty())
        destroy_window(s_state.windows.back());
    UnregisterClassW(window_class_name, s_state.instance);
    if (s_state.com_started)
        CoUninitialize();
    s_state = {};
    s_pending_error = nullptr;
}

int screen_depth()
{
    return s_state.screen_depth;
}

Window* create_application_window(std::string const& title, WindowListener* listener)
{
    Window* window = create_native(0, widen(title), s_application_style, RECT {}, nullptr, listener, true);
    // A window of no size can be neither maximised, sized nor moved.
    if (HMENU const menu = GetSystemMenu(window->hwnd, FALSE)) {
        for (UINT command : { SC_MAXIMIZE, SC_SIZE, SC_MOVE })
            DeleteMenu(menu, command, MF_BYCOMMAND);
    }
    SendMessageW(window->hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(s_state.class_icon));
    SendMessageW(window->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(s_state.class_icon));
    return window;
}

Window* create_window(WindowParams const& params)
{
    // The stored size is the client's: the frame goes around it.
    RECT rect { params.left, params.top, params.left + params.client_width, params.top + params.client_height };
    if (!AdjustWindowRectEx(&rect, s_form_style, FALSE, s_form_ex_style))
        throw error("cannot compute the window frame");
    Window* window = create_native(s_form_ex_style, widen(params.caption), s_form_style, rect,
        native_handle(params.owner), params.listener, false);
    // The stored position is the frame's outer corner, used as it is even
    // off every monitor; sent once more before the first show, whatever the
    // system made of it while creating the window.
    SetWindowPos(window->hwnd, nullptr, params.left, params.top, rect.right - rect.left, rect.bottom - rect.top,
        SWP_NOZORDER | SWP_NOACTIVATE);
    rethrow_pending_error();
    return window;
}

void show_window(Window* window)
{
    Window* application = owner_of(*window);
    if (application && !application->application_window)
        application = nullptr;
    if (window->minimized_away) {
        // Hidden by a minimise: back from the taskbar in the size it had.
        window->minimized_away = false;
        ShowWindow(application->hwnd, SW_RESTORE);
        ShowWindow(window->hwnd, SW_SHOW);
    } else if (!IsWindowVisible(window->hwnd)) {
        ShowWindow(window->hwnd, SW_SHOWNORMAL);
        // The taskbar entry comes with the window that shows.
        if (application && !IsWindowVisible(application->hwnd))
            ShowWindow(application->hwnd, SW_SHOWNOACTIVATE);
    }
    // Already on screen: only to the front, keeping its state (maximised,
    // say).
    SetWindowPos(window->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window->hwnd);
    rethrow_pending_error();
}

void hide_window(Window* window)
{
    window->minimized_away = false;
    ShowWindow(window->hwnd, SW_HIDE);
    if (Window* application = owner_of(*window); application && application->application_window)
        ShowWindow(application->hwnd, SW_HIDE);
    rethrow_pending_error();
}

void invalidate(Window* window)
{
    InvalidateRect(window->hwnd, nullptr, FALSE);
}

void destroy_window(Window* window)
{
    if (!window)
        return;
    // Called from destructors: an error of a window procedure run by the
    // destruction is dropped with the window.
    if (window->hwnd)
        DestroyWindow(window->hwnd);
    release_back_buffer(*window);
    destroy_icons(*window);
    std::erase(s_state.windows, window);
    delete window;
}

Rect client_rect(Window* window)
{
    RECT rect {};
    GetClientRect(window->hwnd, &rect);
    return { rect.left, rect.top, rect.right, rect.bottom };
}

Window* active_window()
{
    return find_window(GetActiveWindow());
}

void set_icon(Window* window, IconImages list)
{
    std::span<IconImage const> const images = list ? std::span<IconImage const>(*list) : std::span<IconImage const>();
    HICON small_icon = nullptr;
    HICON big_icon = nullptr;
    if (!images.empty()) {
        small_icon = make_icon(images[0]);
        try {
            big_icon = images.size() > 1 ? make_icon(images[1]) : small_icon;
        } catch (...) {
            DestroyIcon(small_icon);
            throw;
        }
    }
    SendMessageW(window->hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon));
    SendMessageW(window->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon));
    destroy_icons(*window);
    window->small_icon = small_icon;
    window->big_icon = big_icon;
    rethrow_pending_error();
}

void process_messages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // Nothing of ours posts a quit; one from elsewhere ends nothing.
        if (message.message == WM_QUIT)
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
        rethrow_pending_error();
    }
    rethrow_pending_error();
}

void wait_message()
{
    // Messages sent from other threads are delivered while waiting.
    WaitMessage();
    rethrow_pending_error();
}

} // namespace platform
