// The running process on Windows: its executable, command line and
// environment, all converted from the system's UTF-16 to UTF-8.
#include "win32_system.h"

#include <shellapi.h>

#include <cstdio>

namespace platform {

std::string module_path()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD const length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return {};
        // A full buffer means the path may have been cut.
        if (length < buffer.size())
            return win32::narrow({ buffer.data(), length });
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::string> command_line()
{
    int count = 0;
    wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    if (!arguments)
        return result;
    for (int i = 0; i < count; ++i)
        result.push_back(win32::narrow(arguments[i]));
    LocalFree(arguments);
    return result;
}

std::optional<std::string> environment_variable(std::string const& name)
{
    std::wstring const wide_name = win32::widen(name);
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD const length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), DWORD(value.size()));
        // 0 is both "missing" and "empty"; only the error tells them apart.
        if (length == 0)
            return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>(std::string());
        if (length < value.size())
            return win32::narrow({ value.data(), length });
        value.resize(length);
    }
}

void exit_process(int code)
{
    // Buffered lines (the diagnostic log) still reach their files; nothing
    // else of ours runs.
    std::fflush(nullptr);
    ExitProcess(UINT(code));
}

} // namespace platform
