// The Win32 back end: start-up, the application window and the top-level
// windows it owns, the window procedure, icons, and the event loop.
#include "win32_backend.h"

#include <commctrl.h>
#include <objbase.h>

#include <cstring>
#include <utility>

namespace platform::win32 {
namespace {

// The back end that registered the window class: the window procedure's way
// back to it.
Win32Backend* s_backend = nullptr;
std::exception_ptr s_pending_error;

constexpr DWORD s_application_style = WS_POPUP | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX;
// A sizeable frame with the window menu, minimise and maximise boxes.
constexpr DWORD s_form_style = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX
    | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
constexpr DWORD s_form_ex_style = WS_EX_CONTROLPARENT;

Win32Window* owner_of(Win32Window const& window)
{
    return s_backend ? s_backend->find_window(GetWindow(window.hwnd, GW_OWNER)) : nullptr;
}

// The application window that owns window, if any.
Win32Window* application_of(Win32Window const& window)
{
    Win32Window* owner = owner_of(window);
    return owner && owner->application_window ? owner : nullptr;
}

// Minimising a window that the application window owns minimises the
// application window instead, which holds the taskbar entry: it takes the
// window's place and width at zero height, the window hides, and the
// application window goes to the taskbar.
void minimize_to_application_window(Win32Window& window, Win32Window& application)
{
    RECT rect {};
    GetWindowRect(window.hwnd, &rect);
    SetWindowPos(application.hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, 0,
        SWP_NOZORDER | SWP_NOACTIVATE);
    window.minimized_away = true;
    ShowWindow(window.hwnd, SW_HIDE);
    ShowWindow(application.hwnd, SW_MINIMIZE);
}

void read_client_size(Win32Window& window)
{
    RECT rect {};
    GetClientRect(window.hwnd, &rect);
    window.client_width = rect.right - rect.left;
    window.client_height = rect.bottom - rect.top;
}

LRESULT handle_message(Win32Window* window, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (!window)
        return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
    case WM_PAINT:
        window->paint_now();
        return 0;
    case WM_ERASEBKGND:
        // Every paint covers the whole client area from its back buffer.
        return 1;
    case WM_SIZE:
        read_client_size(*window);
        // Every restore of the application window comes this way, whoever
        // asked for it: its window menu, the taskbar, or ShowWindow and
        // OpenIcon from another program.
        if (window->application_window && wparam != SIZE_MINIMIZED && s_backend)
            s_backend->restore_from_application_window(*window);
        break;
    case WM_CLOSE:
        // The listener decides; closing never destroys the window here.
        if (s_backend)
            s_backend->input_close_request(*window);
        return 0;
    case WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) == SC_MINIMIZE) {
            if (Win32Window* application = application_of(*window)) {
                minimize_to_application_window(*window, *application);
                return 0;
            }
        }
        break;
    case WM_NCDESTROY:
        // Destroyed by the system (with its owner, say) before destroy_window.
        window->release_back_buffer();
        window->hwnd = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        window = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW const*>(lparam)->lpCreateParams);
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

Win32Window::~Win32Window()
{
    // Called from destructors: an error of a window procedure run by the
    // destruction is dropped with the window.
    if (hwnd)
        DestroyWindow(hwnd);
    release_back_buffer();
    destroy_icons();
}

void Win32Window::destroy_icons()
{
    if (small_icon)
        DestroyIcon(small_icon);
    if (big_icon && big_icon != small_icon)
        DestroyIcon(big_icon);
    small_icon = nullptr;
    big_icon = nullptr;
}

Win32Backend::~Win32Backend()
{
    finalize();
}

void Win32Backend::initialize()
{
    if (m_initialized)
        return;
    m_instance = GetModuleHandleW(nullptr);
    // OLE and the common controls come before any window; the report's task
    // dialog belongs to the latter.
    m_com_started = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    INITCOMMONCONTROLSEX controls { sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES };
    InitCommonControlsEx(&controls);

    m_class_icon = LoadIconW(m_instance, L"MAINICON");
    if (!m_class_icon)
        m_class_icon = LoadIconW(nullptr, IDI_APPLICATION);
    WNDCLASSEXW window_class {};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = m_instance;
    window_class.hIcon = m_class_icon;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // No background brush: windows paint their whole client area themselves.
    window_class.hbrBackground = nullptr;
    window_class.lpszClassName = window_class_name;
    if (!RegisterClassExW(&window_class)) {
        Error const failure = error("cannot register the window class");
        if (m_com_started)
            CoUninitialize();
        m_com_started = false;
        throw failure;
    }

    HDC const screen = GetDC(nullptr);
    m_screen_depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    s_backend = this;
    m_initialized = true;
}

void Win32Backend::native_finalize()
{
    if (!m_initialized)
        return;
    UnregisterClassW(window_class_name, m_instance);
    if (m_com_started)
        CoUninitialize();
    m_com_started = false;
    m_initialized = false;
    if (s_backend == this)
        s_backend = nullptr;
    s_pending_error = nullptr;
}

std::unique_ptr<Win32Window> Win32Backend::create_native(DWORD ex_style, std::wstring const& caption, DWORD style,
    RECT const& rect, HWND owner, WindowListener* listener, bool application_window, int client_width, int client_height)
{
    auto window = std::make_unique<Win32Window>(listener, application_window, client_width, client_height);
    HWND const hwnd = CreateWindowExW(ex_style, window_class_name, caption.c_str(), style, rect.left, rect.top,
        rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, m_instance, window.get());
    if (!hwnd) {
        Error const failure = error("cannot create a window");
        window.reset();
        rethrow_pending_error();
        throw failure;
    }
    rethrow_pending_error();
    return window;
}

std::unique_ptr<Window> Win32Backend::make_application_window(std::string const& title, WindowListener* listener)
{
    auto window = create_native(0, widen(title), s_application_style, RECT {}, nullptr, listener, true, 0, 0);
    // A window of no size can be neither maximised, sized nor moved.
    if (HMENU const menu = GetSystemMenu(window->hwnd, FALSE)) {
        for (UINT command : { SC_MAXIMIZE, SC_SIZE, SC_MOVE })
            DeleteMenu(menu, command, MF_BYCOMMAND);
    }
    SendMessageW(window->hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_class_icon));
    SendMessageW(window->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_class_icon));
    return window;
}

std::unique_ptr<Window> Win32Backend::make_window(WindowParams const& params)
{
    // The stored size is the client's: the frame goes around it.
    RECT rect { params.left, params.top, params.left + params.client_width, params.top + params.client_height };
    if (!AdjustWindowRectEx(&rect, s_form_style, FALSE, s_form_ex_style))
        throw error("cannot compute the window frame");
    auto window = create_native(s_form_ex_style, widen(params.caption), s_form_style, rect,
        native_handle(params.owner), params.listener, false, params.client_width, params.client_height);
    // The stored position is the frame's outer corner, used as it is even
    // off every monitor; sent once more before the first show, whatever the
    // system made of it while creating the window.
    SetWindowPos(window->hwnd, nullptr, params.left, params.top, rect.right - rect.left, rect.bottom - rect.top,
        SWP_NOZORDER | SWP_NOACTIVATE);
    read_client_size(*window);
    rethrow_pending_error();
    return window;
}

void Win32Backend::native_show(Window& base)
{
    Win32Window* window = native(&base);
    Win32Window* application = application_of(*window);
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

void Win32Backend::native_hide(Window& base)
{
    Win32Window* window = native(&base);
    window->minimized_away = false;
    ShowWindow(window->hwnd, SW_HIDE);
    if (Win32Window* application = application_of(*window))
        ShowWindow(application->hwnd, SW_HIDE);
    rethrow_pending_error();
}

void Win32Backend::restore_from_application_window(Win32Window& application)
{
    for (Window* base : windows()) {
        Win32Window* window = native(base);
        if (window->minimized_away && owner_of(*window) == &application) {
            // It never stopped being visible to the program: no show event.
            window->minimized_away = false;
            ShowWindow(window->hwnd, SW_SHOWNA);
        }
    }
}

void Win32Backend::native_invalidate(Window& window)
{
    InvalidateRect(native_handle(&window), nullptr, FALSE);
}

Window* Win32Backend::active_window()
{
    return find_window(GetActiveWindow());
}

Win32Window* Win32Backend::find_window(HWND hwnd) const
{
    if (!hwnd)
        return nullptr;
    for (Window* window : windows()) {
        if (native_handle(window) == hwnd)
            return native(window);
    }
    return nullptr;
}

void Win32Backend::apply_icon(Window& base, IconImages const& list)
{
    auto& window = static_cast<Win32Window&>(base);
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
    SendMessageW(window.hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon));
    SendMessageW(window.hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon));
    window.destroy_icons();
    window.small_icon = small_icon;
    window.big_icon = big_icon;
    rethrow_pending_error();
}

void Win32Backend::process_messages()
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

bool Win32Backend::native_wait(int timeout_ms)
{
    // Messages sent from other threads count as well: process_messages
    // delivers them. MWMO_INPUTAVAILABLE: input already in the queue ends
    // the wait too, seen before or not.
    DWORD const result = MsgWaitForMultipleObjectsEx(0, nullptr, timeout_ms < 0 ? INFINITE : DWORD(timeout_ms),
        QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    rethrow_pending_error();
    return result == WAIT_OBJECT_0;
}

} // namespace platform::win32
