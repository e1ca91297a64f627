// Text conversion between our UTF-8 and the system's UTF-16, and the text of
// a system error code.
#include "win32_system.h"

namespace platform::win32 {

std::wstring widen(std::string_view text)
{
    // The system call rejects a length of zero, so empty text returns early.
    if (text.empty())
        return {};
    // The first call only measures. Passing the length explicitly means the view needs no
    // terminator and none is counted: the two bytes of "é" give 1.
    int const length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    // Measured in bytes, which can outnumber the UTF-16 units: "€" is one unit but three bytes.
    int const length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), length, nullptr, nullptr);
    return bytes;
}

Error error(std::string_view what, DWORD code)
{
    std::string message = "Win32: ";
    message += what;
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text; inserts stay unexpanded
    // because no arguments are passed.
    DWORD const length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
            | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // With no text for the code, length is 0 and the number is reported instead.
    std::wstring_view detail(text, length);
    // The system's texts end with a line break.
    while (!detail.empty() && (detail.back() == L'\n' || detail.back() == L'\r' || detail.back() == L' '))
        detail.remove_suffix(1);
    message += ": ";
    message += detail.empty() ? "error " + std::to_string(code) : narrow(detail);
    // Freed only now, since detail points into this buffer.
    LocalFree(text);
    return Error { message };
}

} // namespace platform::win32
