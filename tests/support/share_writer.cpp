// share_writer FILE
//
// Opens FILE for writing, as another program writing it would, and says
// "held" or "refused" on its output; then keeps the file open until its
// input ends. The share-mode tests run it because Wine enforces share modes
// only between its own processes.
#include "platform/win32/win32_system.h"

#include <shellapi.h>

#include <cstdio>

int main()
{
    int count = 0;
    wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 2) {
        std::fputs("usage: share_writer FILE\n", stderr);
        return 2;
    }
    HANDLE const file = CreateFileW(arguments[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::puts(file == INVALID_HANDLE_VALUE ? "refused" : "held");
    std::fflush(stdout);
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) { }
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return 0;
}
