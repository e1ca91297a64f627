// A strict inflater for the decoder's fast path: one zlib stream, read where
// its pieces lie (no gathering copy), inflated straight into the caller's
// buffer. Internal to the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace imaging::detail {

// Inflates the zlib stream split over pieces into out. Succeeds only when the
// stream is one zlib accepts, inflates to exactly out.size() bytes and ends
// with a matching Adler-32; bytes after the checksum are not looked at. On
// any other input it returns false, and out holds anything: the caller lets
// zlib decide, and name the fault.
// Told of each piece whose bytes the inflater has read for the last time,
// except the last piece.
using PieceDone = std::function<void(std::span<std::uint8_t const>)>;
bool inflate_exact(std::span<std::span<std::uint8_t const> const> pieces, std::span<std::uint8_t> out,
    PieceDone const* piece_done = nullptr);

// Given the inflated bytes in order, a stretch at a time; returns false to
// stop the inflating, which then fails.
using InflateSink = std::function<bool(std::span<std::uint8_t const>)>;
// The smallest window: 32 KiB of history and room after it.
inline constexpr std::size_t min_window = 64 * 1024;
// The same test as inflate_exact for a stream of size bytes, inflated
// through window and handed to sink as the window fills, so that the whole
// is never held. Bytes handed over before a failure may be anything.
bool inflate_streaming(std::span<std::span<std::uint8_t const> const> pieces, std::uint64_t size, std::span<std::uint8_t> window,
    InflateSink const& sink, PieceDone const* piece_done = nullptr);

} // namespace imaging::detail
