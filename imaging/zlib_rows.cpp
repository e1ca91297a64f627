#include "imaging/zlib_rows.h"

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

} // namespace

// Each row is unfiltered in place and converted before the next is inflated.
void decode_rows_with_zlib(ImageRows const& rows, Picture& picture)
{
    // Two rows, each with its filter byte: the one being decoded and the one
    // above it.
    std::size_t const longest = rows.layout.longest_row();
    std::size_t const pixel = rows.header.pixel_bytes();
    std::vector<std::uint8_t> current(longest + 1);
    std::vector<std::uint8_t> previous(longest + 1);

    ZlibReader reader(rows.image_data, rows.piece_done);
    for (Pass const& pass : rows.layout) {
        std::size_t const length = std::size_t(pass.row_bytes);
        std::fill_n(previous.begin(), length + 1, 0);
        for (std::uint64_t r = 0; r < pass.rows; ++r) {
            reader.read({ current.data(), length + 1 });
            std::uint8_t* row = current.data() + 1;
            unfilter_or_fail(current[0], row, previous.data() + 1, row, length, pixel);
            store_row(picture, rows.writer, row, pass, r);
            std::swap(current, previous);
        }
    }
}

// The fault is a stream error, a filter type or palette index out of range
// in a row read whole, else "buffer error" where the data ends. Rows up to
// scratch_row_limit are read whole, with the row above. A longer row passes
// through in pieces; its bytes are known only where they need no row above
// (filter types 0 and 1, the first row of a pass), and its indices are
// checked there only.
void fail_short_data(ImageRows const& rows)
{
    std::size_t const longest = rows.layout.longest_row();
    bool const whole_rows = longest <= scratch_row_limit;
    std::size_t const piece = std::min(longest, scratch_row_limit);
    std::size_t const pixel = rows.header.pixel_bytes();
    // A piece comes after the last pixel of the piece before it, which the
    // filters take as the left neighbour of its first pixel.
    std::vector<std::uint8_t> current(pixel + piece);
    std::uint8_t* const bytes = current.data() + pixel;
    // The row above when whole rows are read, else zeros (above the first row
    // of a pass).
    std::vector<std::uint8_t> above(pixel + piece);
    // Only palette indices can be out of range.
    bool const indexed = rows.header.colour_type == ColourType::Palette;
    std::size_t const columns_per_byte = std::size_t(8 / rows.header.bit_depth);

    ZlibReader reader(rows.image_data, rows.piece_done);
    for (Pass const& pass : rows.layout) {
        std::size_t const length = std::size_t(pass.row_bytes);
        std::fill(above.begin(), above.end(), 0);
        for (std::uint64_t r = 0; r < pass.rows; ++r) {
            std::uint8_t filter;
            reader.read({ &filter, 1 });
            bool const known = indexed && filter <= 4 && (whole_rows || r == 0 || filter <= 1);
            int bad_index = -1;
            std::uint64_t column = 0;
            std::fill_n(current.begin(), pixel, 0);
            for (std::size_t done = 0; done < length;) {
                std::size_t const n = std::min(piece, length - done);
                reader.read({ bytes, n });
                if (known && bad_index < 0) {
                    if (whole_rows)
                        unfilter_row(filter, bytes, above.data(), bytes, n, pixel);
                    else
                        unfilter_row(filter, current.data(), above.data(), current.data(), pixel + n, pixel);
                    std::uint64_t const count = std::min<std::uint64_t>(pass.columns - column, std::uint64_t(n) * columns_per_byte);
                    bad_index = rows.writer.first_invalid_index(bytes, std::size_t(count));
                    column += count;
                }
                std::memmove(current.data(), bytes + n - pixel, pixel);
                done += n;
            }
            if (filter > 4)
                fail(PngError::DataError);
            if (bad_index >= 0)
                fail(PngError::InvalidPaletteIndex, std::to_string(bad_index));
            if (whole_rows)
                std::copy_n(bytes, length, above.begin());
        }
    }
    // Data that fills the picture cannot be this short.
    fail(PngError::BufferError);
}

} // namespace imaging::detail
