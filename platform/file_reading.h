// Reading a file from its start to its end, as the system services of every
// system do where they read rather than map.
#pragma once

#include "platform/platform.h"

#include <cstring>
#include <memory>

namespace platform {

// Reads until the end, so that a file whose size the system reports wrongly
// (0 for some) is read whole as well. reported_size is where to start
// looking; read_at(buffer, count, offset) gives the bytes read, 0 at the end,
// or nothing when reading fails.
template<typename ReadAt>
std::optional<FileContent> read_to_end(std::size_t reported_size, ReadAt read_at)
{
    std::size_t capacity = reported_size + 1;
    auto data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    std::size_t size = 0;
    for (;;) {
        if (size == capacity) {
            auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity * 2);
            std::memcpy(larger.get(), data.get(), size);
            data = std::move(larger);
            capacity *= 2;
        }
        std::optional<std::size_t> const got = read_at(data.get() + size, capacity - size, std::uint64_t(size));
        if (!got)
            return std::nullopt;
        if (*got == 0)
            break;
        size += *got;
    }
    return FileContent(data.release(), size, false);
}

} // namespace platform
