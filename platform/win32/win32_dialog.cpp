// The modal error report on Win32: the system's task dialog where the
// manifest binds the common controls that have it, else a dialog of our own
// with the same title, icon, text, buttons, default button and keys. Both run
// their own message loop, so the other windows keep repainting; ours take no
// input meanwhile.
#include "win32_backend.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace platform {
namespace {

using namespace win32;

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(TASKDIALOGCONFIG const*, int*, int*, BOOL*);

// Looked up once: only the common controls 6 export the task dialog.
TaskDialogIndirectFunction task_dialog_function()
{
    static TaskDialogIndirectFunction const function = [] {
        HMODULE const module = LoadLibraryW(L"comctl32.dll");
        return module ? reinterpret_cast<TaskDialogIndirectFunction>(
                   reinterpret_cast<void (*)()>(GetProcAddress(module, "TaskDialogIndirect")))
                      : nullptr;
    }();
    return function;
}

// The manifest's binding shows in the activation context, which redirects
// the library to the version 6 copy. The library's own version number cannot
// tell: some systems report 5.81 for that copy too.
bool common_controls_6_bound()
{
    ACTCTX_SECTION_KEYED_DATA data {};
    data.cbSize = sizeof data;
    return FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &data);
}

DialogAnswer show_task_dialog(TaskDialogIndirectFunction function, HWND owner, std::wstring const& title,
    std::wstring const& text, bool& shown)
{
    TASKDIALOG_BUTTON const buttons[] = {
        { IDOK, L"&OK" },
        { IDABORT, L"Abort" },
    };
    TASKDIALOGCONFIG config {};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.hInstance = GetModuleHandleW(nullptr);
    // Escape, Alt+F4 and the close box answer as the Cancel id, taken as OK.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    config.cButtons = UINT(std::size(buttons));
    config.pButtons = buttons;
    config.nDefaultButton = IDOK;
    int pressed = 0;
    shown = SUCCEEDED(function(&config, &pressed, nullptr, nullptr));
    return pressed == IDABORT ? DialogAnswer::Abort : DialogAnswer::Ok;
}

// The dialog of our own: a template in memory for the system's dialog
// manager, which brings the keys (Enter presses the focused or default
// button, Escape and closing give the Cancel id, Tab, access keys) and the
// modal loop. The controls are placed in pixels once the text is measured.
enum ControlId : WORD {
    IconId = 100,
    TextId = 101,
};

// Appends to a template, keeping the alignment the dialog manager expects.
class TemplateWriter {
public:
    void align(std::size_t alignment)
    {
        while (m_bytes.size() % alignment)
            m_bytes.push_back(0);
    }
    template<typename T>
    void add(T const& value)
    {
        auto const* bytes = reinterpret_cast<std::uint8_t const*>(&value);
        m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof value);
    }
    void add_text(std::wstring_view text)
    {
        for (wchar_t c : text)
            add(WORD(c));
        add(WORD(0));
    }
    void add_item(DWORD style, WORD id, WORD class_atom, std::wstring_view text)
    {
        align(4);
        DLGITEMTEMPLATE item {};
        item.style = style | WS_CHILD | WS_VISIBLE;
        item.id = id;
        item.cx = 1;
        item.cy = 1;
        add(item);
        add(WORD(0xFFFF));
        add(class_atom);
        add_text(text);
        add(WORD(0));  // no creation data
    }
    DLGTEMPLATE const* data() const { return reinterpret_cast<DLGTEMPLATE const*>(m_bytes.data()); }

private:
    std::vector<std::uint8_t> m_bytes;
};

constexpr WORD s_button_class = 0x0080;
constexpr WORD s_static_class = 0x0082;

struct OwnDialog {
    std::wstring title;
    std::wstring text;
};

// Places the controls: icon and text side by side, the buttons in a row at
// the bottom right, the window centred on the screen.
void lay_out(HWND dialog, OwnDialog const& content)
{
    HDC const dc = GetDC(dialog);
    HGDIOBJ const old_font = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics {};
    GetTextMetricsW(dc, &metrics);
    RECT text_rect { 0, 0, 420, 0 };
    DrawTextW(dc, content.text.c_str(), int(content.text.size()), &text_rect,
        DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old_font);
    ReleaseDC(dialog, dc);

    int const margin = 12;
    int const icon_size = GetSystemMetrics(SM_CXICON);
    int const button_width = std::max(75, int(metrics.tmAveCharWidth) * 12);
    int const button_height = std::max(23, int(metrics.tmHeight) + 10);
    int const gap = 8;
    int const text_left = margin + icon_size + margin;
    int const top_height = std::max(icon_size, int(text_rect.bottom));
    int const client_width = std::max(text_left + int(text_rect.right) + margin, margin + 2 * button_width + gap + margin);
    int const buttons_top = margin + top_height + margin;
    int const client_height = buttons_top + button_height + margin;

    MoveWindow(GetDlgItem(dialog, IconId), margin, margin, icon_size, icon_size, FALSE);
    // A short text sits level with the middle of the icon.
    int const text_top = margin + std::max(0, (icon_size - int(text_rect.bottom)) / 2);
    MoveWindow(GetDlgItem(dialog, TextId), text_left, text_top, text_rect.right, text_rect.bottom, FALSE);
    int const abort_left = client_width - margin - button_width;
    MoveWindow(GetDlgItem(dialog, IDABORT), abort_left, buttons_top, button_width, button_height, FALSE);
    MoveWindow(GetDlgItem(dialog, IDOK), abort_left - gap - button_width, buttons_top, button_width, button_height, FALSE);

    LONG_PTR const style = GetWindowLongPtrW(dialog, GWL_STYLE);
    LONG_PTR const ex_style = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
    RECT frame { 0, 0, client_width, client_height };
    AdjustWindowRectEx(&frame, DWORD(style), FALSE, DWORD(ex_style));
    int const width = frame.right - frame.left;
    int const height = frame.bottom - frame.top;
    // Centred on the screen of its owner, as the task dialog is: the owner
    // itself may stand off every screen.
    HWND const owner = GetWindow(dialog, GW_OWNER);
    MONITORINFO monitor {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner ? owner : dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
    RECT const& area = monitor.rcWork;
    int const x = area.left + std::max(0, int(area.right - area.left) - width) / 2;
    int const y = area.top + std::max(0, int(area.bottom - area.top) - height) / 2;
    SetWindowPos(dialog, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK own_dialog_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        auto const* content = reinterpret_cast<OwnDialog const*>(lparam);
        SetWindowTextW(dialog, content->title.c_str());
        SetDlgItemTextW(dialog, TextId, content->text.c_str());
        SendDlgItemMessageW(dialog, IconId, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_ERROR)), 0);
        lay_out(dialog, *content);
        // The default button takes the focus.
        SetFocus(GetDlgItem(dialog, IDOK));
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
        case IDCANCEL:  // Escape, Alt+F4, the close box
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDABORT:
            EndDialog(dialog, IDABORT);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Our windows other than the owner (which the dialog disables itself), made
// to take no input while the report is open.
class OtherWindowsDisabled {
public:
    explicit OtherWindowsDisabled(HWND owner)
    {
        for (Window* window : windows()) {
            if (window->hwnd && window->hwnd != owner && IsWindowEnabled(window->hwnd)) {
                EnableWindow(window->hwnd, FALSE);
                m_disabled.push_back(window->hwnd);
            }
        }
    }
    ~OtherWindowsDisabled()
    {
        for (HWND hwnd : m_disabled) {
            if (IsWindow(hwnd))
                EnableWindow(hwnd, TRUE);
        }
    }
    OtherWindowsDisabled(OtherWindowsDisabled const&) = delete;
    OtherWindowsDisabled& operator=(OtherWindowsDisabled const&) = delete;

private:
    std::vector<HWND> m_disabled;
};

} // namespace

namespace win32 {

bool task_dialog_available()
{
    return task_dialog_function() && common_controls_6_bound();
}

DialogAnswer show_own_error_dialog(HWND owner, std::string const& title, std::string const& text)
{
    OwnDialog const content { widen(title), widen(text) };
    TemplateWriter writer;
    DLGTEMPLATE header {};
    header.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    header.cdit = 4;
    writer.add(header);
    writer.add(WORD(0));  // no menu
    writer.add(WORD(0));  // the dialog class
    writer.add_text(L"");  // the title comes with WM_INITDIALOG
    writer.add(WORD(8));
    writer.add_text(L"MS Shell Dlg");
    // The buttons first: the Tab order.
    writer.add_item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, s_button_class, L"&OK");
    writer.add_item(BS_PUSHBUTTON | WS_TABSTOP, IDABORT, s_button_class, L"Abort");
    writer.add_item(SS_ICON, IconId, s_static_class, L"");
    writer.add_item(SS_LEFT | SS_NOPREFIX, TextId, s_static_class, L"");
    INT_PTR const result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), writer.data(), owner,
        own_dialog_procedure, reinterpret_cast<LPARAM>(&content));
    if (result == -1)
        throw error("cannot show the error report");
    return result == IDABORT ? DialogAnswer::Abort : DialogAnswer::Ok;
}

} // namespace win32

DialogAnswer show_error_dialog(Window* owner, std::string const& title, std::string const& text)
{
    HWND const owner_hwnd = native_handle(owner);
    // The focus goes back where it was once the report is answered.
    HWND const active = GetActiveWindow();
    HWND const focus = GetFocus();
    DialogAnswer answer = DialogAnswer::Ok;
    {
        OtherWindowsDisabled const disabled(owner_hwnd);
        bool shown = false;
        if (task_dialog_available())
            answer = show_task_dialog(task_dialog_function(), owner_hwnd, widen(title), widen(text), shown);
        if (!shown)
            answer = show_own_error_dialog(owner_hwnd, title, text);
    }
    if (active && IsWindow(active))
        SetActiveWindow(active);
    if (focus && IsWindow(focus))
        SetFocus(focus);
    // What a window procedure caught while the dialog's loop ran.
    rethrow_pending_error();
    return answer;
}

} // namespace platform
