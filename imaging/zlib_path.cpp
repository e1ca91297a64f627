#include "imaging/zlib_path.h"

#include "imaging/png_error.h"
#include "imaging/png_unfilter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace imaging::detail {

namespace {

// The most bytes of a row that the search for the first fault in data too
// short for its picture holds at once. Longer rows pass through in pieces of
// this size, so a header promising rows of gigabytes costs no more.
constexpr std::size_t scratch_row_limit = std::size_t(1) << 18;

// Reads the image data, one zlib stream split over several chunks, a piece
// at a time. The only place that knows the inflate library.
class ZlibReader {
public:
    ZlibReader(std::span<std::span<std::uint8_t const> const> pieces, PieceDone const& piece_done)
        : m_pieces(pieces)
        , m_piece_done(piece_done)
    {
        int const status = inflateInit(&m_stream);
        if (status != Z_OK)
            fail_inflate(status);
    }
    ~ZlibReader() { inflateEnd(&m_stream); }
    ZlibReader(ZlibReader const&) = delete;
    ZlibReader& operator=(ZlibReader const&) = delete;

    // Fills out with the next bytes of the stream. A stream that ends, or
    // whose data runs out, before out is full fails with "buffer error".
    void read(std::span<std::uint8_t> out)
    {
        m_stream.next_out = out.data();
        std::size_t remaining = out.size();
        while (remaining > 0) {
            if (m_stream.avail_in == 0) {
                if (m_next_piece == m_pieces.size())
                    fail(PngError::BufferError);
                if (m_next_piece > 0)
                    m_piece_done(m_pieces[m_next_piece - 1]);
                auto const piece = m_pieces[m_next_piece++];
                // zlib only reads through next_in.
                m_stream.next_in = const_cast<Bytef*>(piece.data());
                m_stream.avail_in = uInt(piece.size());
                continue;
            }
            // avail_out has 32 bits; a row may be longer.
            auto const step = uInt(std::min<std::size_t>(remaining, std::size_t(1) << 30));
            m_stream.avail_out = step;
            int const status = inflate(&m_stream, Z_NO_FLUSH);
            remaining -= step - m_stream.avail_out;
            if (status == Z_STREAM_END) {
                if (remaining > 0)
                    fail(PngError::BufferError);
                return;
            }
            bool const wants_input = status == Z_BUF_ERROR && m_stream.avail_in == 0;
            if (status != Z_OK && !wants_input)
                fail_inflate(status);
        }
    }

private:
    z_stream m_stream {};
    std::span<std::span<std::uint8_t const> const> m_pieces;
    PieceDone const& m_piece_done;
    std::size_t m_next_piece { 0 };
};

// Reads every row in order into the row step, which stores it in picture or,
// without one, checks it; fails at the first fault.
void take_rows(ImageRows const& rows, Picture* picture)
{
    RowStep step(rows, picture);
    ZlibReader reader(rows.image_data, rows.piece_done);
    while (!step.done()) {
        std::span<std::uint8_t> const row = step.next_row();
        reader.read(row);
        if (RowStatus const status = step.take(row.data()); !status)
            fail_row(status);
    }
}

// Rows too long to hold whole pass through in pieces of scratch_row_limit
// bytes. Their bytes are known only where they need no row above (filter
// types 0 and 1, the first row of a pass), and their indices are checked
// there only.
void check_long_rows(ImageRows const& rows)
{
    std::size_t const pixel = rows.header.pixel_bytes();
    // A piece comes after the last pixel of the piece before it, which the
    // filters take as the left neighbour of its first pixel.
    std::vector<std::uint8_t> current(pixel + scratch_row_limit);
    std::uint8_t* const bytes = current.data() + pixel;
    std::vector<std::uint8_t> const above(pixel + scratch_row_limit);
    // Only palette indices can be out of range.
    bool const indexed = rows.header.colour_type == ColourType::Palette;
    std::size_t const columns_per_byte = std::size_t(8 / rows.header.bit_depth);

    ZlibReader reader(rows.image_data, rows.piece_done);
    for (Pass const& pass : rows.layout) {
        std::size_t const length = std::size_t(pass.row_bytes);
        for (std::uint64_t r = 0; r < pass.rows; ++r) {
            std::uint8_t filter;
            reader.read({ &filter, 1 });
            bool const known = indexed && filter <= 4 && (r == 0 || filter <= 1);
            RowStatus status;
            if (filter > 4)
                status.fault = RowStatus::Fault::FilterType;
            std::uint64_t column = 0;
            std::fill_n(current.begin(), pixel, 0);
            for (std::size_t done = 0; done < length;) {
                std::size_t const n = std::min(scratch_row_limit, length - done);
                reader.read({ bytes, n });
                if (known && status) {
                    unfilter_row(filter, current.data(), above.data(), current.data(), pixel + n, pixel);
                    std::uint64_t const count = std::min<std::uint64_t>(pass.columns - column, std::uint64_t(n) * columns_per_byte);
                    if (int const bad_index = rows.writer.first_invalid_index(bytes, std::size_t(count)); bad_index >= 0)
                        status = { RowStatus::Fault::PaletteIndex, bad_index };
                    column += count;
                }
                std::memmove(current.data(), bytes + n - pixel, pixel);
                done += n;
            }
            if (!status)
                fail_row(status);
        }
    }
}

} // namespace

void decode_with_zlib(ImageRows const& rows, Picture& picture)
{
    take_rows(rows, &picture);
}

// The fault is a stream error, a filter type or palette index out of range,
// else "buffer error" where the data ends. Rows up to scratch_row_limit are
// read whole, with the row above, by the same step that decodes them.
void fail_short_data(ImageRows const& rows)
{
    if (rows.layout.longest_row() <= scratch_row_limit)
        take_rows(rows, nullptr);
    else
        check_long_rows(rows);
    // Data that fills the picture cannot be this short.
    fail(PngError::BufferError);
}

} // namespace imaging::detail
