// probe: a console program that the Wine end-to-end tests run beside the
// program under test, for what only the Win32 side can see. Each command
// prints one record per line: a kind, then key=value fields; texts are quoted
// with C escapes and UTF-8. Exit code 0 when the command did its work, 1 when
// what it waited for did not come, 2 on wrong use.
//
//   list                        every top-level window of another process
//   wait CLASS CAPTION [visible] [MS]
//                               waits until such a window exists (and is
//                               visible), then prints it
//   move HWND X Y               moves a window's outer top-left corner
//   close HWND                  posts WM_CLOSE, a close request
//   show HWND HOW               minimizes or restores a window as another
//                               program or the taskbar does: minimize and
//                               menurestore post the window menu's command,
//                               restore calls ShowWindow, openicon OpenIcon
//   dialog CAPTION [MS]         waits for an active dialog window with this
//                               caption, then prints it and its controls
//   watch CLASS CAPTION STOP    prints each window of this class and caption
//                               that is visible, once, until the file STOP
//                               exists
//   erroricon SIZE RRGGBB       the system's error icon drawn on that colour
//   hold FILE RELEASE           opens FILE for writing, says so, and keeps it
//                               open until the file RELEASE exists
//   syscolor INDEX              GetSysColor as 0xRRGGBB
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string utf8(std::wstring const& text)
{
    if (text.empty())
        return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

std::wstring wide(char const* text)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring result(std::size_t(size > 0 ? size - 1 : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), size);
    return result;
}

std::string quoted(std::wstring const& text)
{
    std::string out = "\"";
    for (char c : utf8(text)) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

std::string hex(unsigned long long value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llx", value);
    return buffer;
}

std::string rect_text(RECT const& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom);
}

std::wstring window_text(HWND window)
{
    // WM_GETTEXT through a timeout: a hung program must not hang the tests.
    wchar_t buffer[4096] = {};
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, &ignored))
        return {};
    return buffer;
}

std::wstring class_name(HWND window)
{
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, int(std::size(buffer)));
    return buffer;
}

std::wstring process_image(DWORD process_id)
{
    std::wstring path;
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id)) {
        wchar_t buffer[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(process, 0, buffer, &size))
            path.assign(buffer, size);
        CloseHandle(process);
    }
    return path;
}

HWND parse_window(char const* text)
{
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(text, nullptr, 0)));
}

// One line about a window: what X cannot tell.
void print_window(char const* kind, HWND window)
{
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    RECT outer {};
    GetWindowRect(window, &outer);
    RECT client {};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    // The X window that Wine made for it, where there is one.
    auto const x11 = reinterpret_cast<UINT_PTR>(GetPropW(window, L"__wine_x11_whole_window"));
    std::printf("%s hwnd=%s class=%s caption=%s style=%s exstyle=%s owner=%s visible=%d enabled=%d foreground=%d "
                "rect=%s client=%s x11=%s image=%s\n",
        kind, hex(reinterpret_cast<UINT_PTR>(window)).c_str(), quoted(class_name(window)).c_str(), quoted(window_text(window)).c_str(),
        hex(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE))).c_str(),
        hex(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE))).c_str(),
        hex(reinterpret_cast<UINT_PTR>(GetWindow(window, GW_OWNER))).c_str(), IsWindowVisible(window) ? 1 : 0,
        IsWindowEnabled(window) ? 1 : 0, GetForegroundWindow() == window ? 1 : 0, rect_text(outer).c_str(), rect_text(client).c_str(),
        hex(x11).c_str(), quoted(process_image(process_id)).c_str());
}

std::vector<HWND> top_level_windows()
{
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM list) -> BOOL {
            DWORD process_id = 0;
            GetWindowThreadProcessId(window, &process_id);
            if (process_id != GetCurrentProcessId())
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

using Clock = std::chrono::steady_clock;

// Calls find every 10 ms until it gives a window or the time is up.
template<typename Find>
HWND wait_for(Find const& find, long milliseconds)
{
    auto const deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (HWND window = find())
            return window;
        if (Clock::now() >= deadline)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The system's error icon at the given size, drawn on the given background
// as an icon control draws it, so that a test can find it on the screen.
// (Wine cannot draw or measure an icon handle of another process.)
int error_icon(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    int const size = std::atoi(argv[2]);
    auto const background = static_cast<COLORREF>(std::strtoul(argv[3], nullptr, 0));
    auto icon = static_cast<HICON>(LoadImageW(nullptr, IDI_ERROR, IMAGE_ICON, size, size, LR_SHARED));
    if (!icon)
        return 1;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all { 0, 0, size, size };
    // 0xRRGGBB in, COLORREF (0xBBGGRR) for the brush.
    HBRUSH brush = CreateSolidBrush(RGB(background >> 16 & 0xFF, background >> 8 & 0xFF, background & 0xFF));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    GdiFlush();
    std::string text;
    auto const* pixels = static_cast<DWORD const*>(bits);
    for (int i = 0; i < size * size; ++i) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%06lx", pixels[i] & 0xFFFFFF);
        text += buffer;
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    std::printf("erroricon size=%d pixels=%s\n", size, text.c_str());
    return 0;
}

int list()
{
    for (HWND window : top_level_windows())
        print_window("window", window);
    return 0;
}

int wait(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    std::wstring const wanted_class = wide(argv[2]);
    std::wstring const wanted_caption = wide(argv[3]);
    bool const visible = argc > 4 && std::string(argv[4]) == "visible";
    long const milliseconds = argc > 4 + visible ? std::strtol(argv[4 + visible], nullptr, 10) : 20000;
    HWND found = wait_for(
        [&]() -> HWND {
            for (HWND window : top_level_windows()) {
                if (class_name(window) == wanted_class && window_text(window) == wanted_caption && (!visible || IsWindowVisible(window)))
                    return window;
            }
            return nullptr;
        },
        milliseconds);
    if (!found)
        return 1;
    print_window("window", found);
    return 0;
}

int move(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    HWND window = parse_window(argv[2]);
    if (!SetWindowPos(window, nullptr, std::atoi(argv[3]), std::atoi(argv[4]), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
        return 1;
    print_window("window", window);
    return 0;
}

int close(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    return PostMessageW(parse_window(argv[2]), WM_CLOSE, 0, 0) ? 0 : 1;
}

int show(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    HWND window = parse_window(argv[2]);
    std::string const how = argv[3];
    if (how == "minimize")
        return PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0) ? 0 : 1;
    if (how == "menurestore")
        return PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0) ? 0 : 1;
    // Both return whether the window was visible before, not success.
    if (how == "restore")
        ShowWindow(window, SW_RESTORE);
    else if (how == "openicon")
        OpenIcon(window);
    else
        return 2;
    return 0;
}

int dialog(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::wstring const caption = wide(argv[2]);
    long const milliseconds = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 20000;
    // Active: shown and the foreground window, so that keys reach it.
    HWND found = wait_for(
        [&]() -> HWND {
            HWND window = GetForegroundWindow();
            if (window && class_name(window) == L"#32770" && window_text(window) == caption && IsWindowVisible(window))
                return window;
            return nullptr;
        },
        milliseconds);
    if (!found) {
        for (HWND window : top_level_windows())
            print_window("seen", window);
        return 1;
    }
    print_window("dialog", found);
    // Its controls, in z order (the order that Tab follows).
    for (HWND child = GetWindow(found, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r {};
        GetWindowRect(child, &r);
        auto const style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
        std::printf("control id=%d class=%s text=%s style=%s visible=%d rect=%s", GetDlgCtrlID(child), quoted(class_name(child)).c_str(),
            quoted(window_text(child)).c_str(), hex(style).c_str(), IsWindowVisible(child) ? 1 : 0, rect_text(r).c_str());
        std::printf(" icon=%d\n", class_name(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON ? 1 : 0);
    }
    auto const default_id = static_cast<int>(LOWORD(SendMessageW(found, DM_GETDEFID, 0, 0)));
    HWND focus = nullptr;
    GUITHREADINFO thread {};
    thread.cbSize = sizeof thread;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(found, nullptr), &thread))
        focus = thread.hwndFocus;
    std::printf("state default=%d focus=%d\n", default_id, focus ? GetDlgCtrlID(focus) : 0);
    return 0;
}

// Wine delivers no out-of-context WinEvent across processes, so showings
// are found by polling, often enough that a window shown for any real time
// cannot slip through.
int watch(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    std::wstring const wanted_class = wide(argv[2]);
    std::wstring const wanted_caption = wide(argv[3]);
    std::wstring const stop = wide(argv[4]);
    std::printf("watching\n");
    std::fflush(stdout);
    std::vector<HWND> reported;
    while (GetFileAttributesW(stop.c_str()) == INVALID_FILE_ATTRIBUTES) {
        for (HWND window : top_level_windows()) {
            // The caption as the system keeps it: no message to a busy program.
            wchar_t caption[256] = {};
            InternalGetWindowText(window, caption, int(std::size(caption)));
            if (class_name(window) != wanted_class || !IsWindowVisible(window) || caption != wanted_caption)
                continue;
            if (std::find(reported.begin(), reported.end(), window) == reported.end()) {
                reported.push_back(window);
                print_window("shown", window);
                std::fflush(stdout);
            }
        }
        Sleep(1);
    }
    std::printf("stopped\n");
    return 0;
}

int hold(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    // A writer as an editor is one: it lets others read and write, but it
    // holds write access, which a reader that denies writers cannot share.
    HANDLE file = CreateFileW(wide(argv[2]).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("failed error=%lu\n", GetLastError());
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    std::wstring const release = wide(argv[3]);
    while (GetFileAttributesW(release.c_str()) == INVALID_FILE_ATTRIBUTES)
        Sleep(10);
    CloseHandle(file);
    std::printf("released\n");
    return 0;
}

int syscolor(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    COLORREF colour = GetSysColor(std::atoi(argv[2]));
    std::printf("syscolor value=0x%02x%02x%02x\n", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Wide arguments, as UTF-8, whatever the code page.
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> storage;
    for (int i = 0; i < count; ++i)
        storage.push_back(utf8(arguments[i]));
    LocalFree(arguments);
    std::vector<char*> args;
    for (auto& argument : storage)
        args.push_back(argument.data());
    args.push_back(nullptr);
    argc = count;
    argv = args.data();

    std::string const command = argc > 1 ? argv[1] : "";
    int result = 2;
    if (command == "list")
        result = list();
    else if (command == "wait")
        result = wait(argc, argv);
    else if (command == "move")
        result = move(argc, argv);
    else if (command == "close")
        result = close(argc, argv);
    else if (command == "show")
        result = show(argc, argv);
    else if (command == "dialog")
        result = dialog(argc, argv);
    else if (command == "watch")
        result = watch(argc, argv);
    else if (command == "erroricon")
        result = error_icon(argc, argv);
    else if (command == "hold")
        result = hold(argc, argv);
    else if (command == "syscolor")
        result = syscolor(argc, argv);
    if (result == 2)
        std::fprintf(stderr, "probe: wrong use of \"%s\"\n", command.c_str());
    std::fflush(stdout);
    return result;
}
