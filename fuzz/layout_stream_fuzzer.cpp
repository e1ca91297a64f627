// Feeds arbitrary bytes to the layout stream reader: it must either return a
// tree or throw EReadError.

#include "ui/exception.h"
#include "ui/layout_stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    try {
        read_layout_stream({ data, size });
    } catch (EReadError const&) {
    }
    return 0;
}
