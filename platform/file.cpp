// What files are on every system: moving the handle and the content.
#include "platform/file_reading.h"

#include <utility>

namespace platform {

// Leaves -1 behind, so that only one of the two objects holds the handle.
File::File(File&& other) noexcept
    : m_handle(std::exchange(other.m_handle, -1))
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        // The old handle moves into a local, which is destroyed at the end of this block, once the
        // new one is in place.
        File old(std::move(*this));
        m_handle = std::exchange(other.m_handle, -1);
    }
    return *this;
}

FileContent::FileContent(FileContent&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_mapped(std::exchange(other.m_mapped, false))
{
}

FileContent& FileContent::operator=(FileContent&& other) noexcept
{
    // Moving onto itself must change nothing; without this check, old would take the content away
    // with it.
    if (this != &other) {
        FileContent old(std::move(*this));
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

} // namespace platform
