// The Win32 window back end: its windows and pictures on the core's, and what
// its files share (the error a window procedure caught, the report).
#pragma once

#include "platform/window_core.h"
#include "win32_system.h"

#include <exception>
#include <memory>
#include <vector>

namespace platform::win32 {

class Win32Window final : public Window {
public:
    using Window::Window;
    ~Win32Window() override;

    HWND hwnd { nullptr };
    // Hidden by a minimise that went to the application window; shown again
    // when that window is restored.
    bool minimized_away { false };
    // Icons made by apply_icon, destroyed when replaced.
    HICON small_icon { nullptr };
    HICON big_icon { nullptr };
    // The back buffer every paint draws into before it is copied on screen.
    HDC back_dc { nullptr };
    HBITMAP back_bitmap { nullptr };
    HGDIOBJ back_old_bitmap { nullptr };

    // Paints for WM_PAINT, into the DC that BeginPaint gives.
    void paint_now();
    void destroy_icons();

protected:
    void make_back_buffer(int width, int height) override;
    void free_back_buffer() override;
    std::unique_ptr<Canvas> back_buffer_canvas() override;
    void present() override;

private:
    HDC m_paint_dc { nullptr };
};

class Win32Bitmap final : public Bitmap {
public:
    Win32Bitmap(int bitmap_width, int bitmap_height, bool is_premultiplied, HBITMAP section)
        : Bitmap(bitmap_width, bitmap_height, is_premultiplied)
        , handle(section)
    {
    }
    ~Win32Bitmap() override { DeleteObject(handle); }

    HBITMAP const handle;  // 32-bit top-down DIB section
};

class Win32Backend final : public Backend {
public:
    ~Win32Backend() override;

    char const* name() const override { return "Win32"; }
    void initialize() override;
    int screen_depth() override { return m_screen_depth; }
    Window* active_window() override;

    Bitmap* create_bitmap(int width, int height, std::unique_ptr<std::uint32_t[]> pixels, bool premultiplied) override;

    void process_messages() override;

    // Ours, or none.
    Win32Window* find_window(HWND hwnd) const;
    // The windows of ours besides the application window that minimising
    // hid: shown again, not activated, once it is restored by whatever route.
    void restore_from_application_window(Win32Window& application);

protected:
    std::unique_ptr<Window> make_application_window(std::string const& title, WindowListener* listener) override;
    std::unique_ptr<Window> make_window(WindowParams const& params) override;
    void native_show(Window& window) override;
    void native_hide(Window& window) override;
    void native_invalidate(Window& window) override;
    // The system sends WM_PAINT when a frame is due.
    bool takes_frame(Window const&) const override { return false; }
    bool native_wait(int timeout_ms) override;
    int native_show_report(Window* owner, Report const& report) override;
    void native_finalize() override;
    void apply_icon(Window& window, IconImages const& images) override;

private:
    std::unique_ptr<Win32Window> create_native(DWORD ex_style, std::wstring const& caption, DWORD style, RECT const& rect, HWND owner,
        WindowListener* listener, bool application_window, int client_width, int client_height);

    bool m_initialized { false };
    bool m_com_started { false };
    HINSTANCE m_instance { nullptr };
    // The class icon, from MAINICON or the system's; shared, never destroyed.
    HICON m_class_icon { nullptr };
    int m_screen_depth { 0 };
};

// The class of every window of ours.
inline constexpr wchar_t window_class_name[] = L"Window";

inline Win32Window* native(Window* window)
{
    return static_cast<Win32Window*>(window);
}

inline HWND native_handle(Window const* window)
{
    return window ? static_cast<Win32Window const*>(window)->hwnd : nullptr;
}

// No C++ exception may unwind through the system's frames: a window
// procedure keeps what escaped it here, and the code that called into the
// system (DispatchMessage, ShowWindow, a modal loop) throws it on.
void keep_pending_error(std::exception_ptr error);
void rethrow_pending_error();

// The report as a dialog of our own, for systems without the task dialog;
// gives the index of the button that answered.
int show_own_report(HWND owner, Report const& report);
// Whether the report can use the task dialog: it is exported and the
// manifest binds the common controls that have it.
bool task_dialog_available();
// The command id of a report's button: the system's own for the captions it
// has ids for, so that tools see an OK and an Abort button; IDCANCEL stays
// what Escape and closing send.
int report_command_id(Report const& report, int button);

} // namespace platform::win32
