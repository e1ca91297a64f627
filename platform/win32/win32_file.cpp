// Files and large memory on Windows.
#include "win32_backend.h"

#include <algorithm>
#include <cstring>
#include <memory>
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

FileContent::FileContent(FileContent&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_mapped(std::exchange(other.m_mapped, false))
{
}

FileContent& FileContent::operator=(FileContent&& other) noexcept
{
    if (this != &other) {
        FileContent old(std::move(*this));
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

// Content is always read into memory of our own here.
FileContent::~FileContent()
{
    delete[] m_data;
}

void FileContent::release(std::span<std::uint8_t const>) const { }

// Reads from the start until the end of the file, so that a file whose size
// is reported wrongly is read whole as well.
std::optional<FileContent> read_whole_file(File const& file)
{
    HANDLE const handle = native(file.handle());
    LARGE_INTEGER reported {};
    if (!GetFileSizeEx(handle, &reported))
        return std::nullopt;
    std::size_t capacity = std::size_t(reported.QuadPart > 0 ? reported.QuadPart : 0) + 1;
    auto data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    std::size_t length = 0;
    for (;;) {
        if (length == capacity) {
            auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity * 2);
            std::memcpy(larger.get(), data.get(), length);
            data = std::move(larger);
            capacity *= 2;
        }
        OVERLAPPED at {};
        at.Offset = DWORD(length);
        at.OffsetHigh = DWORD(std::uint64_t(length) >> 32);
        DWORD const wanted = DWORD(std::min<std::size_t>(capacity - length, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle, data.get() + length, wanted, &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return std::nullopt;
        }
        if (got == 0)
            break;
        length += got;
    }
    return FileContent(data.release(), length, false);
}

// Plain memory: large pages need a privilege that users lack.
void prepare_large_memory(std::span<std::uint8_t>) { }

} // namespace platform
