// Fuzz target: the strict inflater against zlib's inflate on raw zlib
// streams, without PNG chunks and CRCs in the way. The first byte chooses
// where the stream is split into pieces; the rest is the stream. The
// inflater must take exactly the streams zlib takes, giving zlib's bytes,
// and decline every other one, whole and streaming alike.
#include "imaging/strict_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {

// More than the longest data a stream within the fuzzer's input length can
// inflate to is never needed.
constexpr std::size_t most_output = std::size_t(1) << 23;

[[noreturn]] void differ(char const* what, std::size_t size)
{
    std::fprintf(stderr, "inflater and zlib differ: %s (%zu bytes)\n", what, size);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 1)
        return 0;
    unsigned seed = data[0];
    std::span<std::uint8_t const> const stream(data + 1, size - 1);

    // Pieces of up to 1023 bytes, a quarter of them of up to 7 (some
    // empty), and an empty one at the end.
    std::vector<std::span<std::uint8_t const>> pieces;
    std::size_t at = 0;
    while (at < stream.size()) {
        seed = seed * 1103515245 + 12345;
        std::size_t const longest = (seed >> 16) % 4 == 0 ? 7 : 1023;
        std::size_t const piece = std::min<std::size_t>(stream.size() - at, (seed >> 20) & longest);
        pieces.push_back(stream.subspan(at, piece));
        at += piece;
    }
    pieces.push_back(stream.subspan(at, 0));

    static std::vector<std::uint8_t> expected(most_output);
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return 0;
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = expected.data();
    z.avail_out = uInt(expected.size());
    int const status = inflate(&z, Z_FINISH);
    std::size_t const produced = z.total_out;
    inflateEnd(&z);
    if (status == Z_BUF_ERROR && z.avail_out == 0)
        return 0;  // more than the buffer; not a verdict

    std::vector<std::uint8_t> out(produced);
    bool const taken = imaging::detail::inflate_exact(pieces, out);
    if (status == Z_STREAM_END) {
        if (!taken)
            differ("zlib takes the stream, the inflater declines it", produced);
        if (produced > 0 && std::memcmp(out.data(), expected.data(), produced) != 0)
            differ("the bytes", produced);
        std::vector<std::uint8_t> longer(produced + 1);
        if (imaging::detail::inflate_exact(pieces, longer))
            differ("the inflater takes the stream for a byte more", produced);
        if (produced > 0 && imaging::detail::inflate_exact(pieces, std::span(out).first(produced - 1)))
            differ("the inflater takes the stream for a byte less", produced);
    } else if (taken) {
        differ("zlib refuses the stream, the inflater takes it", produced);
    }

    // Streaming through the smallest window gives the same verdict and bytes.
    static std::vector<std::uint8_t> window(imaging::detail::min_window);
    std::vector<std::uint8_t> streamed;
    bool const streamed_taken = imaging::detail::inflate_streaming(pieces, produced, window, [&](std::span<std::uint8_t const> bytes) {
        streamed.insert(streamed.end(), bytes.begin(), bytes.end());
        return true;
    });
    if (streamed_taken != taken)
        differ("the inflater whole and streaming", produced);
    // Compared with zlib's bytes: out holds anything once the inflating for
    // a byte less has failed in it.
    if (taken && (streamed.size() != produced || (produced > 0 && std::memcmp(streamed.data(), expected.data(), produced) != 0)))
        differ("the streamed bytes", produced);
    return 0;
}
