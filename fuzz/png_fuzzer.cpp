// Fuzz target: any bytes must decode or fail with an error, nothing else.
#include "imaging/png_decoder.h"

#include <cstddef>
#include <cstdint>
#include <new>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    try {
        imaging::Picture const picture = imaging::decode_png({ data, size });
        // Reach both ends of the pixels, so that a wrong size shows.
        std::size_t const bytes = std::size_t(picture.width) * picture.height * picture.bytes_per_pixel();
        std::uint8_t volatile sink = picture.pixels[0];
        sink = picture.pixels[bytes - 1];
        (void)sink;
    } catch (imaging::DecodeError const&) {
    } catch (std::bad_alloc const&) {
    }
    return 0;
}
