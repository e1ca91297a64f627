#include "imaging/strict_rows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace imaging::detail {

namespace {

// The window through which interlaced image data is inflated: the least
// there is, as the picture itself takes all the memory that may be used.
constexpr std::size_t interlaced_window = min_window;

// Unfilters and converts the inflated rows of a non-interlaced image, in
// order. When they already are the picture's pixels (8-bit RGBA) they are
// unfiltered straight into place, a little before where they lie, with the
// picture row above as the row above.
void convert_rows(ImageRows const& rows, Picture& picture, std::uint8_t const* filtered)
{
    Pass const& pass = *rows.layout.begin();
    std::size_t const length = std::size_t(pass.row_bytes);
    std::size_t const pixel = rows.header.pixel_bytes();
    std::vector<std::uint8_t> above(length);
    std::vector<std::uint8_t> current(length);
    bool const in_place = rows.writer.rows_are_pixels();
    for (std::uint32_t y = 0; y < rows.header.height; ++y, filtered += length + 1) {
        if (in_place) {
            std::uint8_t* out = picture.pixels.get() + std::size_t(y) * length;
            unfilter_or_fail(filtered[0], filtered + 1, y ? out - length : above.data(), out, length, pixel);
            continue;
        }
        unfilter_or_fail(filtered[0], filtered + 1, above.data(), current.data(), length, pixel);
        store_row(picture, rows.writer, current.data(), pass, y);
        std::swap(current, above);
    }
}

} // namespace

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
    convert_rows(rows, picture, filtered_rows);
    return true;
}

// The rows of an interlaced image are scattered over the whole picture, so
// each row is unfiltered and stored as soon as it is whole: no copy of the
// whole image data is held.
bool inflate_interlaced(ImageRows const& rows, Picture& picture, std::size_t picture_size, PixelAllocator const& allocate)
{
    std::size_t const longest = rows.layout.longest_row();
    std::unique_ptr<std::uint8_t[]> window;
    // The row being unfiltered and the one above it, each after one byte: a
    // row cut by the end of the window is put together in current, filter
    // byte first, and unfiltered where it lies.
    std::vector<std::uint8_t> current;
    std::vector<std::uint8_t> above;
    try {
        picture.pixels = allocate(picture_size);
        window = std::make_unique_for_overwrite<std::uint8_t[]>(interlaced_window);
        current.resize(longest + 1);
        above.resize(longest + 1);
    } catch (std::bad_alloc const&) {
        return false;
    }

    std::size_t const pixel = picture.bytes_per_pixel();
    std::size_t const filter_pixel = rows.header.pixel_bytes();
    Pass const* pass = rows.layout.begin();
    std::uint64_t row = 0;
    std::size_t cut_size = 0;
    auto take_row = [&](std::uint8_t const* filtered) {
        if (!unfilter_row(filtered[0], filtered + 1, above.data() + 1, current.data() + 1, std::size_t(pass->row_bytes), filter_pixel))
            return false;
        std::uint8_t* const out = picture.pixels.get() + (pass->picture_row(row) * picture.width + pass->x) * pixel;
        if (rows.writer.write(current.data() + 1, std::size_t(pass->columns), out, pass->dx * pixel) >= 0)
            return false;
        std::swap(current, above);
        if (++row == pass->rows) {
            row = 0;
            std::fill(above.begin(), above.end(), 0);
            ++pass;
        }
        return true;
    };
    InflateSink const sink = [&](std::span<std::uint8_t const> bytes) {
        while (!bytes.empty()) {
            std::size_t const row_size = std::size_t(pass->row_bytes) + 1;
            if (cut_size == 0 && bytes.size() >= row_size) {
                if (!take_row(bytes.data()))
                    return false;
                bytes = bytes.subspan(row_size);
                continue;
            }
            std::size_t const n = std::min(row_size - cut_size, bytes.size());
            std::memcpy(current.data() + cut_size, bytes.data(), n);
            cut_size += n;
            bytes = bytes.subspan(n);
            if (cut_size == row_size) {
                cut_size = 0;
                if (!take_row(current.data()))
                    return false;
            }
        }
        return true;
    };
    return inflate_streaming(rows.image_data, rows.layout.filtered_size(), { window.get(), interlaced_window }, sink, &rows.piece_done);
}

} // namespace imaging::detail
