// Files and large memory on Windows.
#include "win32_system.h"

#include "platform/file_reading.h"

#include <algorithm>

namespace platform {

static HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// -1 is INVALID_HANDLE_VALUE, so a failed open is a closed File.
File::~File()
{
    if (m_handle != -1)
        CloseHandle(native(m_handle));
}

// Read-only, other readers allowed and writers denied: the open fails while
// another process has the file open for writing, and no writer can open it
// while we hold it. Only files on disk are read: a directory cannot be
// opened this way, and a device or pipe could block a read or never end.
File open_file_shared_read(std::string const& path)
{
    HANDLE const handle = CreateFileW(win32::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    File file(reinterpret_cast<std::intptr_t>(handle));
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return {};
    return file;
}

// Content is always read into memory of our own here.
FileContent::~FileContent()
{
    delete[] m_data;
}

void FileContent::release(std::span<std::uint8_t const>) const { }

bool FileContent::lost() const
{
    return false;
}

std::optional<FileContent> read_whole_file(File const& file)
{
    HANDLE const handle = native(file.handle());
    LARGE_INTEGER reported {};
    if (!GetFileSizeEx(handle, &reported))
        return std::nullopt;
    return read_to_end(std::size_t(reported.QuadPart > 0 ? reported.QuadPart : 0),
        [handle](std::uint8_t* buffer, std::size_t count, std::uint64_t offset) -> std::optional<std::size_t> {
            OVERLAPPED at {};
            at.Offset = DWORD(offset);
            at.OffsetHigh = DWORD(offset >> 32);
            DWORD got = 0;
            if (ReadFile(handle, buffer, DWORD(std::min<std::size_t>(count, 1u << 30)), &got, &at))
                return got;
            if (GetLastError() == ERROR_HANDLE_EOF)
                return 0;
            return std::nullopt;
        });
}

// Plain memory: large pages need a privilege that users lack.
void prepare_large_memory(std::span<std::uint8_t>) { }

} // namespace platform
