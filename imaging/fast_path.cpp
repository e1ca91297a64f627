#include "imaging/fast_path.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace imaging::detail {

namespace {

// The window through which interlaced image data is inflated: the least
// there is, as the picture itself takes all the memory that may be used.
constexpr std::size_t interlaced_window = min_window;

// The rows are inflated into the tail of the picture's own buffer and
// converted forward, row by row: each row of the picture ends before the
// next filtered row starts, as a picture row is at least as long as a
// filtered one or the tail is a byte per row longer than the picture.
bool inflate_whole(ImageRows const& rows, Picture& picture, std::size_t picture_size, PixelAllocator const& allocate)
{
    std::uint64_t const filtered = rows.layout.filtered_size();
    if (filtered > std::numeric_limits<std::size_t>::max())
        return false;
    std::uint8_t* filtered_rows;
    try {
        std::size_t const buffer_size = std::max(picture_size, std::size_t(filtered));
        picture.pixels = allocate(buffer_size);
        filtered_rows = picture.pixels.get() + (buffer_size - filtered);
    } catch (std::bad_alloc const&) {
        return false;
    }
    if (!inflate_exact(rows.image_data, { filtered_rows, std::size_t(filtered) }, &rows.piece_done))
        return false;
    RowStep step(rows, &picture);
    if (RowStatus const status = step.feed({ filtered_rows, std::size_t(filtered) }); !status)
        fail_row(status);
    return true;
}

// The rows of an interlaced image are scattered over the whole picture, so
// each row is unfiltered and stored as soon as it is whole: no copy of the
// whole image data is held.
bool inflate_interlaced(ImageRows const& rows, Picture& picture, std::size_t picture_size, PixelAllocator const& allocate)
{
    std::unique_ptr<std::uint8_t[]> window;
    std::optional<RowStep> step;
    try {
        picture.pixels = allocate(picture_size);
        window = std::make_unique_for_overwrite<std::uint8_t[]>(interlaced_window);
        step.emplace(rows, &picture);
    } catch (std::bad_alloc const&) {
        return false;
    }
    InflateSink const sink = [&](std::span<std::uint8_t const> bytes) { return bool(step->feed(bytes)); };
    return inflate_streaming(rows.image_data, rows.layout.filtered_size(), { window.get(), interlaced_window }, sink, &rows.piece_done);
}

} // namespace

bool decode_fast(ImageRows const& rows, Picture& picture, std::size_t picture_size, PixelAllocator const& allocate)
{
    if (rows.header.interlaced)
        return inflate_interlaced(rows, picture, picture_size, allocate);
    return inflate_whole(rows, picture, picture_size, allocate);
}

} // namespace imaging::detail
