// Files on Windows.
#include "win32_backend.h"

#include <utility>

namespace platform {

static HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

File::File(File&& other) noexcept
    : m_handle(std::exchange(other.m_handle, -1))
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        File old(std::move(*this));
        m_handle = std::exchange(other.m_handle, -1);
    }
    return *this;
}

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

// Reads from the start until the end of the file, so that a file whose size
// is reported wrongly is read whole as well.
std::optional<std::vector<std::uint8_t>> read_whole_file(File const& file)
{
    HANDLE const handle = native(file.handle());
    LARGE_INTEGER size {};
    if (!GetFileSizeEx(handle, &size))
        return std::nullopt;
    std::vector<std::uint8_t> data(std::size_t(size.QuadPart > 0 ? size.QuadPart : 0) + 1);
    std::size_t length = 0;
    for (;;) {
        if (length == data.size())
            data.resize(data.size() * 2);
        OVERLAPPED at {};
        at.Offset = DWORD(length);
        at.OffsetHigh = DWORD(std::uint64_t(length) >> 32);
        DWORD const wanted = DWORD(std::min<std::size_t>(data.size() - length, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle, data.data() + length, wanted, &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return std::nullopt;
        }
        if (got == 0)
            break;
        length += got;
    }
    data.resize(length);
    return data;
}

} // namespace platform
