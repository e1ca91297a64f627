// Differential fuzz target: the decoder's fast path (its strict inflater
// where that takes the data) and its plain zlib path must give the same
// picture, byte for byte, or the same error text.
#include "imaging/png_decoder_paths.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

struct Outcome {
    imaging::Picture picture;
    std::string error;  // empty when decoded
};

Outcome decode(std::uint8_t const* data, std::size_t size, imaging::detail::InflatePath path)
{
    Outcome out;
    try {
        out.picture = imaging::detail::decode_png({ data, size }, path);
    } catch (imaging::DecodeError const& error) {
        out.error = error.what();
    } catch (std::bad_alloc const&) {
        out.error = "out of memory";
    }
    return out;
}

[[noreturn]] void differ(char const* what, std::string const& fast, std::string const& plain)
{
    std::fprintf(stderr, "fast and zlib paths differ in %s: \"%s\" against \"%s\"\n", what, fast.c_str(), plain.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    Outcome const fast = decode(data, size, imaging::detail::InflatePath::StrictThenZlib);
    Outcome const plain = decode(data, size, imaging::detail::InflatePath::ZlibOnly);
    if (fast.error != plain.error)
        differ("the error", fast.error, plain.error);
    if (!fast.error.empty())
        return 0;
    imaging::Picture const& a = fast.picture;
    imaging::Picture const& b = plain.picture;
    if (a.width != b.width || a.height != b.height || a.has_alpha != b.has_alpha || a.sixteen_bit != b.sixteen_bit)
        differ("the picture's format", "", "");
    std::size_t const bytes = std::size_t(a.width) * a.height * a.bytes_per_pixel();
    if (std::memcmp(a.pixels.get(), b.pixels.get(), bytes) != 0)
        differ("the pixels", "", "");
    return 0;
}
