/*
 * Turns filtered rows into picture pixels, or only checks them when there is no picture. Stretches
 * of any length are cut into whole rows, and each row is unfiltered, stored or checked, and
 * counted towards its pass. A row must still be due when one is taken, since the current pass is
 * read without a check.
 */
#include "imaging/row_step.h"

#include "imaging/png_error.h"
#include "imaging/png_unfilter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace imaging::detail {

// A status without a fault would end as DataError too, so pass only failed ones.
void fail_row(RowStatus status)
{
    if (status.fault == RowStatus::Fault::PaletteIndex)
        fail(PngError::InvalidPaletteIndex, std::to_string(status.palette_index));
    // Filter types above 4 do not exist: such a row is damaged data.
    fail(PngError::DataError);
}

RowStep::RowStep(ImageRows const& rows, Picture* picture)
    : m_writer(rows.writer)
    , m_picture(picture)
    , m_pass(rows.layout.begin())
    , m_passes_end(rows.layout.end())
    , m_filter_pixel(rows.header.pixel_bytes())
    , m_rows_are_pixels(picture && rows.writer.rows_are_pixels())
    , m_current(rows.layout.longest_row() + 1)
    , m_above(rows.layout.longest_row() + 1)
{
}

RowStatus RowStep::take(std::uint8_t const* filtered)
{
    Pass const& pass = *m_pass;
    std::size_t const length = std::size_t(pass.row_bytes);
    if (m_rows_are_pixels && pass.dx == 1) {
        std::size_t const picture_row = std::size_t(m_picture->width) * m_picture->bytes_per_pixel();
        std::uint8_t* const out = m_picture->pixels.get() + pass.picture_row(m_row) * picture_row;
        // Rows of one pass lie dy picture rows apart: with dy 2, the row above is two up. This
        // branch never swaps the buffers, so m_above still holds the zeros the first row needs.
        std::uint8_t const* const above = m_row ? out - pass.dy * picture_row : m_above.data() + 1;
        if (!unfilter_row(filtered[0], filtered + 1, above, out, length, m_filter_pixel))
            return { RowStatus::Fault::FilterType };
    } else {
        std::uint8_t* const row = m_current.data() + 1;
        if (!unfilter_row(filtered[0], filtered + 1, m_above.data() + 1, row, length, m_filter_pixel))
            return { RowStatus::Fault::FilterType };
        int bad_index;
        if (m_picture) {
            std::size_t const pixel = m_picture->bytes_per_pixel();
            std::uint8_t* const out = m_picture->pixels.get() + (pass.picture_row(m_row) * m_picture->width + pass.x) * pixel;
            bad_index = m_writer.write(row, std::size_t(pass.columns), out, pass.dx * pixel);
        } else {
            bad_index = m_writer.first_invalid_index(row, std::size_t(pass.columns));
        }
        if (bad_index >= 0)
            return { RowStatus::Fault::PaletteIndex, bad_index };
        // The buffers trade places, so a span from next_row() must be fetched anew for each row.
        std::swap(m_current, m_above);
    }
    if (++m_row == pass.rows) {
        m_row = 0;
        ++m_pass;
        // The whole buffer is cleared because the next pass may have longer rows.
        std::fill(m_above.begin(), m_above.end(), 0);
    }
    return {};
}

RowStatus RowStep::feed(std::span<std::uint8_t const> bytes)
{
    while (!bytes.empty()) {
        std::size_t const size = row_size();
        // With rows of 5 bytes, a stretch of 12 gives two rows read where they lie and leaves
        // m_cut at 2; the next stretch supplies the other 3.
        if (m_cut == 0 && bytes.size() >= size) {
            if (RowStatus const status = take(bytes.data()); !status)
                return status;
            bytes = bytes.subspan(size);
            continue;
        }
        std::size_t const n = std::min(size - m_cut, bytes.size());
        std::memcpy(m_current.data() + m_cut, bytes.data(), n);
        m_cut += n;
        bytes = bytes.subspan(n);
        if (m_cut == size) {
            m_cut = 0;
            if (RowStatus const status = take(m_current.data()); !status)
                return status;
        }
    }
    return {};
}

} // namespace imaging::detail
