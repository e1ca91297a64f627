// The choice of the way to inflate the image data; the stages themselves are
// in their own files: png_chunks (the chunks), fast_path and zlib_path (the
// two ways of inflating), row_step (from a filtered row to pixels, through
// png_unfilter and png_pixels), interlace (where the rows go) and
// input_release (the input's memory).
#include "imaging/png_decoder.h"

#include "imaging/fast_path.h"
#include "imaging/input_release.h"
#include "imaging/png_decoder_paths.h"
#include "imaging/zlib_path.h"

#include <cstring>
#include <limits>

namespace imaging {

namespace {

using namespace detail;

// Deflate codes a 258-byte match in as little as two bits, so compressed data
// can never inflate to more than 1032 times its size. An image needing more
// than that cannot be complete, whatever its header promises.
constexpr std::uint64_t max_inflate_ratio = 1032;
// Picture memory from this size on is given to the caller to prepare, and
// from the second size on starts on a huge page boundary.
constexpr std::size_t prepared_pixels = std::size_t(64) << 10;
constexpr std::size_t large_pixels = std::size_t(4) << 20;
constexpr std::align_val_t huge_page_alignment { std::size_t(2) << 20 };

// The state of one decoding: what the chunks said, then the picture.
class PngDecoder {
public:
    PngDecoder(std::span<std::uint8_t const> data, DecodeHelp const& help)
        : m_chunks(data)
        , m_help(help)
        , m_input_release(help, data)
    {
    }

    // Any failure after the header is a CRC mismatch if an image data chunk
    // has one: that comes first in reading the chunks.
    Picture decode(InflatePath path)
    {
        m_chunks.read_signature();
        m_chunks.read_header();
        try {
            Picture picture = decode_after_header(path);
            m_chunks.check_all_image_data_crcs();
            return picture;
        } catch (...) {
            m_chunks.check_all_image_data_crcs();
            throw;
        }
    }

private:
    Picture decode_after_header(InflatePath path);
    Pixels new_pixels(std::size_t size) const;
    // A piece of image data read for the last time, while it is still in the
    // processor's caches: its CRC, then the memory of pieces read.
    void piece_done(std::span<std::uint8_t const> piece)
    {
        m_chunks.check_image_data_crcs(piece.data() + piece.size());
        m_input_release.done_with(piece);
    }

    ChunkReader m_chunks;
    DecodeHelp const& m_help;
    InputRelease m_input_release;
    PieceDone const m_piece_done { [this](std::span<std::uint8_t const> piece) { piece_done(piece); } };
};

Picture PngDecoder::decode_after_header(InflatePath path)
{
    m_chunks.read_chunks();
    m_chunks.check_format();
    Header const& header = m_chunks.header();
    if (header.interlaced)
        m_input_release.start_interlaced();

    InterlaceLayout const layout(header);
    PixelWriter const writer(header.colour_type, header.bit_depth, m_chunks.palette(), m_chunks.key());
    ImageRows const rows { header, layout, writer, m_chunks.image_data(), m_piece_done };
    // Allocate nothing for a picture that the compressed data could never
    // fill; only name the fault that decoding it would meet.
    std::uint64_t capacity;
    if (__builtin_mul_overflow(m_chunks.image_data_size(), max_inflate_ratio, &capacity))
        capacity = std::numeric_limits<std::uint64_t>::max();
    if (layout.filtered_size() > capacity)
        fail_short_data(rows);

    Picture picture;
    picture.width = header.width;
    picture.height = header.height;
    picture.sixteen_bit = header.bit_depth == 16;
    picture.has_alpha = m_chunks.has_transparency() || header.colour_type == ColourType::GreyAlpha
        || header.colour_type == ColourType::RgbAlpha;
    std::size_t size;
    if (__builtin_mul_overflow(std::size_t(picture.width), std::size_t(picture.height), &size)
        || __builtin_mul_overflow(size, picture.bytes_per_pixel(), &size))
        throw std::bad_alloc();

    // The strict inflater first, where there is data for it; zlib decides
    // what it does not take.
    if (path != InflatePath::ZlibOnly && m_chunks.image_data_size() != 0) {
        PixelAllocator const allocate = [this](std::size_t bytes) { return new_pixels(bytes); };
        m_input_release.restart();
        if (decode_fast(rows, picture, size, allocate))
            return picture;
    }
    if (path == InflatePath::StrictOnly)
        throw DecodeError(fast_path_declined);
    // The strict inflater may leave its buffer behind for zlib.
    if (!picture.pixels)
        picture.pixels = new_pixels(size);
    m_input_release.restart();
    decode_with_zlib(rows, picture);
    return picture;
}

// Memory for the picture, prepared by the caller when large. Only prepared
// memory gains from a huge page boundary: other memory is better taken where
// the allocator has some, already in place from an earlier picture.
Pixels PngDecoder::new_pixels(std::size_t size) const
{
    bool const prepared = size >= prepared_pixels && m_help.prepare_pixels;
    bool const aligned = prepared && size >= large_pixels;
    std::align_val_t const alignment = aligned ? huge_page_alignment : std::align_val_t(alignof(std::max_align_t));
    Pixels pixels(static_cast<std::uint8_t*>(::operator new[](size, alignment)), PixelsDelete { alignment });
    if (prepared)
        m_help.prepare_pixels({ pixels.get(), size });
    return pixels;
}

} // namespace

std::uint16_t Picture::channel(std::uint32_t x, std::uint32_t y, int c) const
{
    std::size_t const at = (std::size_t(y) * width + x) * bytes_per_pixel();
    if (!sixteen_bit)
        return pixels[at + c];
    std::uint16_t value;
    std::memcpy(&value, &pixels[at + 2 * std::size_t(c)], 2);
    return value;
}

std::uint8_t Picture::channel8(std::uint32_t x, std::uint32_t y, int c) const
{
    std::uint32_t const value = channel(x, y, c);
    return sixteen_bit ? std::uint8_t((value * 255 + 32895) >> 16) : std::uint8_t(value);
}

Picture decode_png(std::span<std::uint8_t const> data, DecodeHelp const& help)
{
    return PngDecoder(data, help).decode(InflatePath::StrictThenZlib);
}

namespace detail {

Picture decode_png(std::span<std::uint8_t const> data, InflatePath path, DecodeHelp const& help)
{
    return PngDecoder(data, help).decode(path);
}

} // namespace detail

} // namespace imaging
