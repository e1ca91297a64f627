// The one step from a filtered row of the image data to the picture's
// pixels, which every way of inflating takes: unfilter, then store, with
// what became of the row. Internal to the decoder.
#pragma once

#include "imaging/interlace.h"
#include "imaging/png_chunks.h"
#include "imaging/png_decoder.h"
#include "imaging/png_pixels.h"
#include "imaging/strict_inflate.h"

#include <functional>
#include <span>
#include <vector>

namespace imaging::detail {

// Memory for the picture, of the given size.
using PixelAllocator = std::function<Pixels(std::size_t)>;

// What the ways of inflating work from.
struct ImageRows {
    Header const& header;
    InterlaceLayout const& layout;
    PixelWriter const& writer;
    // The image data, one zlib stream over several pieces, and what is told
    // of each piece read for the last time.
    std::span<std::span<std::uint8_t const> const> image_data;
    PieceDone const& piece_done;
};

// What became of a row: stored, or the fault that stopped it.
struct RowStatus {
    enum class Fault {
        None,
        FilterType,
        PaletteIndex,
    };
    Fault fault { Fault::None };
    // The first index beyond the palette.
    int palette_index { -1 };

    explicit operator bool() const { return fault == Fault::None; }
};

// Fails with the error of a row's fault.
[[noreturn]] void fail_row(RowStatus status);

// Takes the rows of the image data in order, each filter byte first, and
// stores them in the picture. Without a picture it only checks them: the
// filter types, and the palette indices of an unfiltered row.
class RowStep {
public:
    RowStep(ImageRows const& rows, Picture* picture);

    bool done() const { return m_pass == m_passes_end; }
    // Room for the next row, filter byte first, to be taken where it lies.
    std::span<std::uint8_t> next_row() { return { m_current.data(), row_size() }; }

    // Unfilters and stores the next row. filtered may be next_row(), which
    // it then unfilters in place.
    RowStatus take(std::uint8_t const* filtered);
    // Takes the rows in a stretch of the image data, which goes on where the
    // stretch before it ended; a row cut by a stretch's end is put together
    // in next_row().
    RowStatus feed(std::span<std::uint8_t const> bytes);

private:
    std::size_t row_size() const { return std::size_t(m_pass->row_bytes) + 1; }

    PixelWriter const& m_writer;
    Picture* m_picture;
    Pass const* m_pass;
    Pass const* m_passes_end;
    std::uint64_t m_row { 0 };
    std::size_t m_filter_pixel;
    // Rows already the picture's pixels are unfiltered straight into place,
    // with the picture row above as the row above.
    bool m_rows_are_pixels;
    // The row being unfiltered and the one above it (zeros above the first
    // row of a pass), each after its filter byte.
    std::vector<std::uint8_t> m_current;
    std::vector<std::uint8_t> m_above;
    // The bytes of a row cut by the end of a stretch so far.
    std::size_t m_cut { 0 };
};

} // namespace imaging::detail
