// The modal error report on Win32: the system's task dialog where the
// manifest binds the common controls that have it, else a dialog of our own
// with the same title, icon, text, buttons, default button and keys, whose
// keys and answers the shared report model decides. Both run their own
// message loop, so the other windows keep repainting; ours take no input
// meanwhile.
#include "win32_backend.h"

#include "platform/names.h"
#include "platform/report/report_layout.h"
#include "platform/report/report_model.h"

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::win32 {
namespace {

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

int button_count(Report const& report)
{
    return static_cast<int>(report.buttons.size());
}

// The button that a command id stands for, if any.
std::optional<int> button_of(Report const& report, int id)
{
    for (int i = 0; i < button_count(report); ++i) {
        if (report_command_id(report, i) == id)
            return i;
    }
    return std::nullopt;
}

int show_task_dialog(TaskDialogIndirectFunction function, HWND owner, Report const& report, bool& shown)
{
    std::wstring const title = widen(report.title);
    std::wstring const text = widen(report.text);
    std::vector<std::wstring> captions;
    for (std::string const& caption : report.buttons)
        captions.push_back(widen(caption));
    std::vector<TASKDIALOG_BUTTON> buttons;
    for (int i = 0; i < button_count(report); ++i)
        buttons.push_back({ report_command_id(report, i), captions[std::size_t(i)].c_str() });
    TASKDIALOGCONFIG config {};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.hInstance = GetModuleHandleW(nullptr);
    // Escape, Alt+F4 and the close box answer with the Cancel id.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    config.cButtons = UINT(buttons.size());
    config.pButtons = buttons.data();
    config.nDefaultButton = report_command_id(report, report.default_button);
    int pressed = 0;
    shown = SUCCEEDED(function(&config, &pressed, nullptr, nullptr));
    return button_of(report, pressed).value_or(report.cancel_button);
}

// The dialog of our own: a template in memory for the system's dialog
// manager, which brings the modal loop and the native buttons. The controls
// are placed in pixels once the text is measured. Keys and clicks go to the
// report model, which moves the focus and answers.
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
    explicit OwnDialog(Report const& shown)
        : report(shown)
        , model(shown)
    {
    }

    Report const& report;
    ReportModel model;
    HWND hwnd { nullptr };

    HWND button(int index) const { return GetDlgItem(hwnd, report_command_id(report, index)); }
    // The button that a child window is, if any.
    std::optional<int> button_at(HWND child) const
    {
        for (int i = 0; i < button_count(report); ++i) {
            if (button(i) == child)
                return i;
        }
        return std::nullopt;
    }
    // Shows what the model decided: the focus (with the default frame), or
    // the end.
    void follow_model()
    {
        if (model.answer())
            EndDialog(hwnd, IDOK);
        else if (HWND const focused = button(model.focused()); focused && GetFocus() != focused)
            SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focused), TRUE);
    }
};

// The dialog open on this thread, for the filter of its input.
OwnDialog* s_open_dialog = nullptr;

// Places the controls by the report's one set of metrics, measured in the
// dialog's font: icon and text side by side, the buttons in a row at the
// bottom right, the window centred on the screen. The icon is the system's,
// at the system's size.
void lay_out(HWND dialog, Report const& report, std::wstring const& text)
{
    using M = ReportMetrics;
    int const count = button_count(report);
    HDC const dc = GetDC(dialog);
    HGDIOBJ const old_font = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    RECT text_rect { 0, 0, M::max_text_width, 0 };
    DrawTextW(dc, text.c_str(), int(text.size()), &text_rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    // A button as wide as its label needs, and at least the usual width.
    std::vector<int> button_widths;
    for (int i = 0; i < count; ++i) {
        std::wstring const label = widen(button_label(report.buttons[std::size_t(i)]));
        SIZE extent {};
        GetTextExtentPoint32W(dc, label.c_str(), int(label.size()), &extent);
        button_widths.push_back(std::max(M::button_width, int(extent.cx) + M::button_padding));
    }
    SelectObject(dc, old_font);
    ReleaseDC(dialog, dc);

    int const icon_size = GetSystemMetrics(SM_CXICON);
    int row_width = -M::button_gap;
    for (int width : button_widths)
        row_width += width + M::button_gap;
    row_width = std::max(row_width, 0);
    int const text_left = M::margin + icon_size + M::icon_gap;
    int const top_height = std::max(icon_size, int(text_rect.bottom));
    int const client_width = std::max(
        { text_left + int(text_rect.right) + M::margin, row_width + 2 * M::strip_padding, M::min_width });
    int const buttons_top = M::margin + top_height + M::margin + M::strip_padding;
    int const client_height = buttons_top + M::button_height + M::strip_padding;

    MoveWindow(GetDlgItem(dialog, IconId), M::margin, M::margin, icon_size, icon_size, FALSE);
    // A short text sits level with the middle of the icon.
    int const text_top = M::margin + std::max(0, (icon_size - int(text_rect.bottom)) / 2);
    MoveWindow(GetDlgItem(dialog, TextId), text_left, text_top, text_rect.right, text_rect.bottom, FALSE);
    int left = client_width - M::strip_padding - row_width;
    for (int i = 0; i < count; ++i) {
        int const width = button_widths[std::size_t(i)];
        MoveWindow(GetDlgItem(dialog, report_command_id(report, i)), left, buttons_top, width, M::button_height, FALSE);
        left += width + M::button_gap;
    }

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
    auto* own = reinterpret_cast<OwnDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        own = reinterpret_cast<OwnDialog*>(lparam);
        own->hwnd = dialog;
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        std::wstring const text = widen(own->report.text);
        SetWindowTextW(dialog, widen(own->report.title).c_str());
        SetDlgItemTextW(dialog, TextId, text.c_str());
        SendDlgItemMessageW(dialog, IconId, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_ERROR)), 0);
        lay_out(dialog, own->report, text);
        SetFocus(own->button(own->model.focused()));
        return FALSE;
    }
    case WM_COMMAND:
        if (!own)
            break;
        if (LOWORD(wparam) == IDCANCEL) {
            // The close box, or Escape where the filter did not see it.
            own->model.close();
        } else if (auto const button = button_of(own->report, LOWORD(wparam)); button && HIWORD(wparam) == BN_CLICKED) {
            // A click, or a press the button made itself.
            own->model.pointer_down(*button);
            own->model.pointer_up(*button);
        } else {
            break;
        }
        own->follow_model();
        return TRUE;
    }
    return FALSE;
}

// A key as the report model names it; Other for the letters, which come as
// characters.
ReportKey report_key(WPARAM key, bool alt)
{
    using Name = ReportKey::Name;
    ReportKey result;
    result.alt = alt;
    result.shift = GetKeyState(VK_SHIFT) < 0;
    switch (key) {
    case VK_RETURN:
        result.name = Name::Enter;
        break;
    case VK_SPACE:
        result.name = Name::Space;
        break;
    case VK_ESCAPE:
        result.name = Name::Escape;
        break;
    case VK_TAB:
        result.name = Name::Tab;
        break;
    case VK_LEFT:
        result.name = Name::Left;
        break;
    case VK_RIGHT:
        result.name = Name::Right;
        break;
    case VK_UP:
        result.name = Name::Up;
        break;
    case VK_DOWN:
        result.name = Name::Down;
        break;
    case VK_F4:
        result.name = Name::F4;
        break;
    }
    return result;
}

// Takes the input of the open dialog before the dialog manager does, so that
// the model alone decides what each key does. Returns whether it was used.
bool take_input(OwnDialog& own, MSG const& message)
{
    if (message.hwnd != own.hwnd && !IsChild(own.hwnd, message.hwnd))
        return false;
    bool const alt = (message.lParam & (1 << 29)) != 0;
    switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        ReportKey const key = report_key(message.wParam, alt);
        if (key.name == ReportKey::Name::Other)
            return false;
        own.model.key(key);
        break;
    }
    case WM_CHAR:
    case WM_SYSCHAR: {
        wchar_t const c = wchar_t(message.wParam);
        bool const letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
        if (!letter)
            return false;
        own.model.key({ ReportKey::Name::Letter, char(c), message.message == WM_SYSCHAR || alt, false });
        break;
    }
    case WM_LBUTTONDOWN:
        // The pressed button takes the focus, in the model too; the button
        // itself answers once released over it (WM_COMMAND).
        if (auto const button = own.button_at(message.hwnd))
            own.model.pointer_down(*button);
        return false;
    default:
        return false;
    }
    own.follow_model();
    return true;
}

LRESULT CALLBACK filter_dialog_input(int code, WPARAM wparam, LPARAM lparam)
{
    if (code == MSGF_DIALOGBOX && s_open_dialog && take_input(*s_open_dialog, *reinterpret_cast<MSG*>(lparam)))
        return TRUE;
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Our windows other than the owner (which the dialog disables itself), made
// to take no input while the report is open.
class OtherWindowsDisabled {
public:
    OtherWindowsDisabled(std::vector<Window*> const& windows, HWND owner)
    {
        for (Window* window : windows) {
            HWND const hwnd = native_handle(window);
            if (hwnd && hwnd != owner && IsWindowEnabled(hwnd)) {
                EnableWindow(hwnd, FALSE);
                m_disabled.push_back(hwnd);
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

int report_command_id(Report const& report, int button)
{
    struct Standard {
        std::string_view label;
        int id;
    };
    static constexpr Standard standard[] = {
        { "OK", IDOK },
        { "Abort", IDABORT },
        { "Retry", IDRETRY },
        { "Ignore", IDIGNORE },
        { "Yes", IDYES },
        { "No", IDNO },
    };
    constexpr int first_own_id = 1000;
    std::string const label = button_label(report.buttons[std::size_t(button)]);
    // An id stands for one button: a caption seen before gets one of ours.
    for (int i = 0; i < button; ++i) {
        if (names_equal(button_label(report.buttons[std::size_t(i)]), label))
            return first_own_id + button;
    }
    for (Standard const& entry : standard) {
        if (names_equal(label, entry.label))
            return entry.id;
    }
    return first_own_id + button;
}

bool task_dialog_available()
{
    return task_dialog_function() && common_controls_6_bound();
}

int show_own_report(HWND owner, Report const& report)
{
    OwnDialog own(report);
    TemplateWriter writer;
    DLGTEMPLATE header {};
    header.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    header.cdit = WORD(button_count(report) + 2);
    writer.add(header);
    writer.add(WORD(0));  // no menu
    writer.add(WORD(0));  // the dialog class
    writer.add_text(L"");  // the title comes with WM_INITDIALOG
    writer.add(WORD(8));
    writer.add_text(L"MS Shell Dlg");
    // The buttons first: the Tab order.
    for (int i = 0; i < button_count(report); ++i) {
        DWORD const style = (i == report.default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP
            | (i == 0 ? WS_GROUP : 0);
        writer.add_item(style, WORD(report_command_id(report, i)), s_button_class,
            widen(own.model.buttons()[std::size_t(i)]));
    }
    writer.add_item(SS_ICON, IconId, s_static_class, L"");
    writer.add_item(SS_LEFT | SS_NOPREFIX, TextId, s_static_class, L"");

    OwnDialog* const outer = std::exchange(s_open_dialog, &own);
    HHOOK const filter = SetWindowsHookExW(WH_MSGFILTER, filter_dialog_input, nullptr, GetCurrentThreadId());
    INT_PTR const result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), writer.data(), owner,
        own_dialog_procedure, reinterpret_cast<LPARAM>(&own));
    if (filter)
        UnhookWindowsHookEx(filter);
    s_open_dialog = outer;
    if (result == -1)
        throw error("cannot show the error report");
    // Ended by nobody's answer (the system closed it): as closing.
    return own.model.answer().value_or(report.cancel_button);
}

int Win32Backend::native_show_report(Window* owner, Report const& report)
{
    HWND const owner_hwnd = native_handle(owner);
    // The focus goes back where it was once the report is answered.
    HWND const active = GetActiveWindow();
    HWND const focus = GetFocus();
    int answer = report.cancel_button;
    {
        OtherWindowsDisabled const disabled(windows(), owner_hwnd);
        bool shown = false;
        if (task_dialog_available())
            answer = show_task_dialog(task_dialog_function(), owner_hwnd, report, shown);
        if (!shown)
            answer = show_own_report(owner_hwnd, report);
    }
    if (active && IsWindow(active))
        SetActiveWindow(active);
    if (focus && IsWindow(focus))
        SetFocus(focus);
    // What a window procedure caught while the dialog's loop ran.
    rethrow_pending_error();
    return answer;
}

} // namespace platform::win32
