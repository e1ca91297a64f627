#include "imaging/png_decoder.h"

#include "imaging/crc32.h"
#include "imaging/inflate.h"
#include "imaging/png_decoder_paths.h"
#include "imaging/png_pixels.h"
#include "imaging/png_unfilter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace imaging {

namespace {

using detail::PaletteEntry;
using detail::PixelWriter;

enum class PngError {
    WrongImageFormat,
    InvalidChunkLength,
    ChunkBeyondStream,
    CrcMismatch,
    SecondHeader,
    PaletteLength,
    TooManyAlphaValues,
    UnknownCriticalChunk,
    InvalidPaletteIndex,
    DataError,
    BufferError,
    NeedDictionary,
    InsufficientMemory,
};

// The message of each error. Two of them carry a detail: the chunk type and
// the palette index.
std::string message(PngError error, std::string_view detail)
{
    switch (error) {
    case PngError::WrongImageFormat:
        return "Wrong image format";
    case PngError::InvalidChunkLength:
        return "Invalid chunklength";
    case PngError::ChunkBeyondStream:
        return "Chunk length exceeds stream length";
    case PngError::CrcMismatch:
        return "CRC check failed";
    case PngError::SecondHeader:
        return "Second IHDR chunk found";
    case PngError::PaletteLength:
        return "Impossible length for PLTE-chunk";
    case PngError::TooManyAlphaValues:
        return "To much alpha values for palette";
    case PngError::UnknownCriticalChunk:
        return "Critical chunk " + std::string(detail) + " not recognized";
    case PngError::InvalidPaletteIndex:
        return "Invalid palette index " + std::string(detail);
    // Inflate failures carry zlib's own status texts.
    case PngError::DataError:
        return zError(Z_DATA_ERROR);
    case PngError::BufferError:
        return zError(Z_BUF_ERROR);
    case PngError::NeedDictionary:
        return zError(Z_NEED_DICT);
    case PngError::InsufficientMemory:
        return zError(Z_MEM_ERROR);
    }
    return "Wrong image format";
}

[[noreturn]] void fail(PngError error, std::string_view detail = {})
{
    throw DecodeError(message(error, detail));
}

[[noreturn]] void fail_inflate(int status)
{
    switch (status) {
    case Z_NEED_DICT:
        fail(PngError::NeedDictionary);
    case Z_MEM_ERROR:
        fail(PngError::InsufficientMemory);
    case Z_BUF_ERROR:
        fail(PngError::BufferError);
    default:
        fail(PngError::DataError);
    }
}

constexpr std::array<std::uint8_t, 8> png_signature { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
constexpr std::uint32_t max_chunk_length = 0x7FFFFFFF;
// Deflate codes a 258-byte match in as little as two bits, so compressed data
// can never inflate to more than 1032 times its size. An image needing more
// than that cannot be complete, whatever its header promises.
constexpr std::uint64_t max_inflate_ratio = 1032;
// The most bytes of a row that the search for the first fault in data too
// short for its picture holds at once. Longer rows pass through in pieces of
// this size, so a header promising rows of gigabytes costs no more.
constexpr std::size_t scratch_row_limit = std::size_t(1) << 18;
// Picture memory from this size on is given to the caller to prepare, and
// from the second size on starts on a huge page boundary.
constexpr std::size_t prepared_pixels = std::size_t(64) << 10;
constexpr std::size_t large_pixels = std::size_t(4) << 20;
constexpr std::align_val_t huge_page_alignment { std::size_t(2) << 20 };
// The smallest step in which input is released, and the step where all of
// the picture's memory is there from the start.
constexpr std::size_t release_step = std::size_t(256) << 10;
constexpr std::size_t small_release_step = std::size_t(512) << 10;
// The window through which interlaced image data is inflated: the least
// there is, as the picture itself takes all the memory that may be used.
constexpr std::size_t interlaced_window = detail::min_window;

std::uint32_t read_u32(std::uint8_t const* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint16_t read_u16(std::uint8_t const* p)
{
    return std::uint16_t(p[0] << 8 | p[1]);
}

using ChunkType = std::array<char, 4>;

struct Chunk {
    ChunkType type {};
    std::span<std::uint8_t const> data;
    // The CRC stored after the data.
    std::uint32_t crc { 0 };

    bool is(char const (&name)[5]) const { return std::memcmp(type.data(), name, 4) == 0; }
};

std::uint32_t crc_of(Chunk const& chunk);

struct Header {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    int bit_depth { 0 };
    int colour_type { 0 };
    bool interlaced { false };
};

namespace ColourType {
constexpr int grey = 0;
constexpr int rgb = 2;
constexpr int palette = 3;
constexpr int grey_alpha = 4;
constexpr int rgb_alpha = 6;
}

// Samples per pixel of a colour type and bit depth that PNG allows, else 0.
int channel_count(int colour_type, int bit_depth)
{
    bool const wide = bit_depth == 8 || bit_depth == 16;
    bool const narrow = bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8;
    switch (colour_type) {
    case ColourType::grey:
        return wide || narrow ? 1 : 0;
    case ColourType::rgb:
        return wide ? 3 : 0;
    case ColourType::palette:
        return narrow ? 1 : 0;
    case ColourType::grey_alpha:
        return wide ? 2 : 0;
    case ColourType::rgb_alpha:
        return wide ? 4 : 0;
    default:
        return 0;
    }
}

// Where the pixels of one pass lie: the first column and row, and the steps.
struct Pass {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t dx;
    std::uint32_t dy;
};
constexpr std::array<Pass, 1> whole_image { { { 0, 0, 1, 1 } } };
constexpr std::array<Pass, 7> adam7 { {
    { 0, 0, 8, 8 },
    { 4, 0, 8, 8 },
    { 0, 4, 4, 8 },
    { 2, 0, 4, 4 },
    { 0, 2, 2, 4 },
    { 1, 0, 2, 2 },
    { 0, 1, 1, 2 },
} };

// Pixels of a pass along one side of the image.
std::uint64_t pass_extent(std::uint32_t size, std::uint32_t start, std::uint32_t step)
{
    return size > start ? (std::uint64_t(size) - start - 1) / step + 1 : 0;
}

// Inflates the image data, one zlib stream split over several chunks, a
// piece at a time. The only place that knows the inflate library.
class Inflater {
public:
    Inflater(std::span<std::span<std::uint8_t const> const> pieces, detail::PieceDone const* piece_done)
        : m_pieces(pieces)
        , m_piece_done(piece_done)
    {
        int const status = inflateInit(&m_stream);
        if (status != Z_OK)
            fail_inflate(status);
    }
    ~Inflater() { inflateEnd(&m_stream); }
    Inflater(Inflater const&) = delete;
    Inflater& operator=(Inflater const&) = delete;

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
                if (m_piece_done && m_next_piece > 0)
                    (*m_piece_done)(m_pieces[m_next_piece - 1]);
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
    detail::PieceDone const* m_piece_done;
    std::size_t m_next_piece { 0 };
};

// Hands the pieces of data that a pass over it is done with to the caller's
// release, gathered into steps. Releasing memory costs a flush of the
// processor's address translations, so the steps are few: half of the data
// left to read, down to release_step. As the picture's memory grows faster
// than the data is read, the input kept early costs no more than the small
// steps near the end, where the picture is nearly whole.
class InputRelease {
public:
    InputRelease(DecodeHelp const& help, std::span<std::uint8_t const> data)
        : m_release(help.release_input)
        , m_data_end(data.data() + data.size())
    {
    }
    InputRelease(InputRelease const&) = delete;
    InputRelease& operator=(InputRelease const&) = delete;

    // A new pass over the data starts.
    void restart() { m_from = nullptr; }
    void use_small_steps() { m_small_steps = true; }

    void done_with(std::span<std::uint8_t const> piece)
    {
        if (!m_release)
            return;
        if (!m_from)
            m_from = piece.data();
        std::uint8_t const* const end = piece.data() + piece.size();
        std::size_t const step = m_small_steps ? small_release_step : std::max(release_step, std::size_t(m_data_end - end) / 2);
        if (std::size_t(end - m_from) >= step) {
            m_release({ m_from, end });
            m_from = nullptr;
        }
    }

private:
    std::function<void(std::span<std::uint8_t const>)> const& m_release;
    std::uint8_t const* const m_data_end;
    std::uint8_t const* m_from { nullptr };
    bool m_small_steps { false };
};

// The state of one decoding: what the chunks said, then the picture.
class PngDecoder {
public:
    PngDecoder(std::span<std::uint8_t const> data, DecodeHelp const& help)
        : m_data(data)
        , m_help(help)
        , m_input_release(help, data)
    {
    }

    // Any failure after the header is a CRC mismatch if an image data chunk
    // has one: that comes first in reading the chunks.
    Picture decode(detail::InflatePath path)
    {
        read_signature();
        read_header();
        try {
            Picture picture = decode_after_header(path);
            check_image_data_crcs(m_data.data() + m_data.size());
            return picture;
        } catch (...) {
            check_image_data_crcs(m_data.data() + m_data.size());
            throw;
        }
    }

private:
    Picture decode_after_header(detail::InflatePath path)
    {
        read_chunks();
        check_format();
        // Interlaced rows touch the whole picture early, while little of the
        // data is read, so none of the data stays in memory until it is read,
        // and what is read goes in small steps.
        if (m_header.interlaced && m_help.release_input && m_data.size() >= release_step) {
            m_help.release_input(m_data);
            m_input_release.use_small_steps();
        }
        return decode_image(path);
    }

    void read_signature();
    void read_header();
    void read_chunks();
    Chunk read_chunk(bool first);
    void process_chunk(Chunk const& chunk);
    void process_plte(Chunk const& chunk);
    void process_trns(Chunk const& chunk);
    void process_idat(Chunk const& chunk);
    void check_image_data_crcs(std::uint8_t const* end);
    void piece_done(std::span<std::uint8_t const> piece);
    void check_format();
    std::span<Pass const> passes() const;
    std::uint64_t row_bytes(std::uint64_t columns) const;
    std::uint64_t filtered_size() const;
    std::size_t longest_row() const;
    std::size_t pixel_bytes() const;
    std::optional<std::array<std::uint16_t, 3>> key() const;
    Picture decode_image(detail::InflatePath path);
    [[noreturn]] void fail_short_data(PixelWriter const& writer);
    Pixels new_pixels(std::size_t size) const;
    bool inflate_whole(Picture& picture, std::size_t picture_size, PixelWriter const& writer);
    bool inflate_interlaced(Picture& picture, std::size_t picture_size, PixelWriter const& writer);
    void convert_rows(Picture& picture, PixelWriter const& writer, std::uint8_t const* filtered) const;
    void inflate_rows(Picture& picture, PixelWriter const& writer);
    void unfilter(std::uint8_t filter, std::uint8_t const* in, std::uint8_t const* above, std::uint8_t* out, std::size_t length) const;
    void store_row(Picture& picture, PixelWriter const& writer, std::uint8_t const* row, std::uint64_t columns, Pass const& pass,
        std::uint64_t y) const;

    std::span<std::uint8_t const> m_data;
    DecodeHelp const& m_help;
    InputRelease m_input_release;
    std::size_t m_offset { 0 };
    Header m_header;
    int m_channels { 0 };
    std::vector<PaletteEntry> m_palette;
    // Whether a tRNS chunk took effect; for grey and colour images it set
    // the key, compared with raw samples.
    bool m_transparency { false };
    std::array<std::uint16_t, 3> m_key {};
    // The image data chunks, and the pieces of image data they hold.
    std::vector<Chunk> m_compressed;
    std::vector<std::span<std::uint8_t const>> m_pieces;
    std::uint64_t m_compressed_size { 0 };
    std::size_t m_crcs_checked { 0 };
    detail::PieceDone const m_piece_done { [this](std::span<std::uint8_t const> piece) { piece_done(piece); } };
};

void PngDecoder::read_signature()
{
    if (m_data.size() < png_signature.size() || !std::equal(png_signature.begin(), png_signature.end(), m_data.begin()))
        fail(PngError::WrongImageFormat);
    m_offset = png_signature.size();
}

// Reads the next chunk whole and checks its CRC. Any damage to the first
// chunk means the content is no PNG at all. Content that ends where a chunk
// or its CRC should be is cut short like a chunk's data.
Chunk PngDecoder::read_chunk(bool first)
{
    auto check = [first](bool ok, PngError error) {
        if (!ok)
            fail(first ? PngError::WrongImageFormat : error);
    };
    std::size_t const left = m_data.size() - m_offset;
    check(left >= 8, PngError::ChunkBeyondStream);
    std::uint8_t const* start = m_data.data() + m_offset;
    std::uint32_t const length = read_u32(start);
    Chunk chunk;
    std::memcpy(chunk.type.data(), start + 4, 4);
    check(length <= max_chunk_length, PngError::InvalidChunkLength);
    check(left - 8 >= length, PngError::ChunkBeyondStream);
    chunk.data = m_data.subspan(m_offset + 8, length);
    check(left - 8 - length >= 4, PngError::ChunkBeyondStream);
    chunk.crc = read_u32(start + 8 + length);
    // The CRC of image data is checked later, where the data is read anyway.
    if (first || !chunk.is("IDAT"))
        check(crc_of(chunk) == chunk.crc, PngError::CrcMismatch);
    m_offset += 12 + std::size_t(length);
    return chunk;
}

std::uint32_t crc_of(Chunk const& chunk)
{
    std::uint32_t const crc = detail::crc32_update(0, { reinterpret_cast<std::uint8_t const*>(chunk.type.data()), 4 });
    return detail::crc32_update(crc, chunk.data);
}

// The CRCs of the image data chunks up to the one ending at end, not yet
// checked.
void PngDecoder::check_image_data_crcs(std::uint8_t const* end)
{
    for (; m_crcs_checked < m_compressed.size(); ++m_crcs_checked) {
        Chunk const& chunk = m_compressed[m_crcs_checked];
        if (chunk.data.data() + chunk.data.size() > end)
            return;
        if (crc_of(chunk) != chunk.crc)
            fail(PngError::CrcMismatch);
    }
}

// A piece of image data read for the last time, while it is still in the
// processor's caches: its CRC, then the memory of pieces read.
void PngDecoder::piece_done(std::span<std::uint8_t const> piece)
{
    check_image_data_crcs(piece.data() + piece.size());
    m_input_release.done_with(piece);
}

// The first chunk is the header, whatever its type says.
void PngDecoder::read_header()
{
    Chunk const chunk = read_chunk(true);
    // Fewer than 13 bytes cannot hold the header's fields.
    if (chunk.data.size() < 13)
        fail(PngError::WrongImageFormat);
    std::uint8_t const* p = chunk.data.data();
    m_header.width = read_u32(p);
    m_header.height = read_u32(p + 4);
    m_header.bit_depth = p[8];
    m_header.colour_type = p[9];
    m_header.interlaced = p[12] == 1;
    bool const accepted = m_header.width != 0 && m_header.height != 0 && p[10] == 0 && p[11] == 0 && p[12] <= 1;
    if (!accepted)
        fail(PngError::WrongImageFormat);
}

// Every chunk up to IEND is read, and its errors raised, before any pixel is
// decoded. Nothing after IEND is looked at.
void PngDecoder::read_chunks()
{
    for (;;) {
        Chunk const chunk = read_chunk(false);
        if (chunk.is("IEND"))
            return;
        process_chunk(chunk);
    }
}

void PngDecoder::process_chunk(Chunk const& chunk)
{
    if (chunk.is("IHDR"))
        fail(PngError::SecondHeader);
    if (chunk.is("PLTE"))
        return process_plte(chunk);
    if (chunk.is("tRNS"))
        return process_trns(chunk);
    if (chunk.is("IDAT"))
        return process_idat(chunk);
    if (chunk.type[0] >= 'A' && chunk.type[0] <= 'Z')
        fail(PngError::UnknownCriticalChunk, std::string_view(chunk.type.data(), chunk.type.size()));
    // Every other chunk is ancillary and skipped: gamma, colour profiles and
    // the like are never applied, so stored samples are shown as they are.
}

// A palette is used by palette images only; a later one replaces it.
void PngDecoder::process_plte(Chunk const& chunk)
{
    if (m_header.colour_type != ColourType::palette)
        return;
    if (chunk.data.size() % 3 != 0)
        fail(PngError::PaletteLength);
    m_palette.clear();
    m_palette.reserve(chunk.data.size() / 3);
    for (std::size_t i = 0; i < chunk.data.size(); i += 3)
        m_palette.push_back({ chunk.data[i], chunk.data[i + 1], chunk.data[i + 2], 0xFF });
}

// Palette alpha is checked against the palette read so far, so a tRNS before
// any PLTE with data fails. A key too short for its colour type is ignored.
void PngDecoder::process_trns(Chunk const& chunk)
{
    std::uint8_t const* p = chunk.data.data();
    switch (m_header.colour_type) {
    case ColourType::palette:
        if (chunk.data.size() > m_palette.size())
            fail(PngError::TooManyAlphaValues);
        for (std::size_t i = 0; i < chunk.data.size(); ++i)
            m_palette[i].alpha = p[i];
        m_transparency = true;
        return;
    case ColourType::grey:
        if (chunk.data.size() < 2)
            return;
        m_key = { read_u16(p), 0, 0 };
        m_transparency = true;
        return;
    case ColourType::rgb:
        if (chunk.data.size() < 6)
            return;
        m_key = { read_u16(p), read_u16(p + 2), read_u16(p + 4) };
        m_transparency = true;
        return;
    default:
        return;
    }
}

void PngDecoder::process_idat(Chunk const& chunk)
{
    m_compressed.push_back(chunk);
    m_pieces.push_back(chunk.data);
    m_compressed_size += chunk.data.size();
}

// Colour types and bit depths that PNG does not define are let through by
// the header test, and refused here, once every chunk has been read.
void PngDecoder::check_format()
{
    m_channels = channel_count(m_header.colour_type, m_header.bit_depth);
    if (m_channels == 0)
        fail(PngError::WrongImageFormat);
}

std::span<Pass const> PngDecoder::passes() const
{
    if (m_header.interlaced)
        return adam7;
    return whole_image;
}

// Bytes of one filtered row of a pass, without its filter byte.
std::uint64_t PngDecoder::row_bytes(std::uint64_t columns) const
{
    return (columns * unsigned(m_channels * m_header.bit_depth) + 7) / 8;
}

// The size of the inflated image data, saturated at the largest value.
std::uint64_t PngDecoder::filtered_size() const
{
    std::uint64_t total = 0;
    for (Pass const& pass : passes()) {
        std::uint64_t const rows = pass_extent(m_header.height, pass.y, pass.dy);
        std::uint64_t const bytes_per_row = 1 + row_bytes(pass_extent(m_header.width, pass.x, pass.dx));
        if (bytes_per_row == 1)
            continue;
        std::uint64_t bytes;
        if (__builtin_mul_overflow(rows, bytes_per_row, &bytes) || __builtin_add_overflow(total, bytes, &total))
            return std::numeric_limits<std::uint64_t>::max();
    }
    return total;
}

// Bytes of the longest row of any pass, without its filter byte.
std::size_t PngDecoder::longest_row() const
{
    std::uint64_t longest = 0;
    for (Pass const& pass : passes())
        longest = std::max(longest, row_bytes(pass_extent(m_header.width, pass.x, pass.dx)));
    return std::size_t(longest);
}

// Bytes of a pixel as the filters see them: at least 1.
std::size_t PngDecoder::pixel_bytes() const
{
    return std::size_t(std::max(1, m_channels * m_header.bit_depth / 8));
}

// The transparent key of grey and colour images, if a tRNS chunk set one.
std::optional<std::array<std::uint16_t, 3>> PngDecoder::key() const
{
    bool const keyed_type = m_header.colour_type == ColourType::grey || m_header.colour_type == ColourType::rgb;
    if (m_transparency && keyed_type)
        return m_key;
    return std::nullopt;
}

Picture PngDecoder::decode_image(detail::InflatePath path)
{
    PixelWriter const writer(m_header.colour_type, m_header.bit_depth, m_palette, key());
    // Allocate nothing for a picture that the compressed data could never
    // fill; only name the fault that decoding it would meet.
    std::uint64_t capacity;
    if (__builtin_mul_overflow(m_compressed_size, max_inflate_ratio, &capacity))
        capacity = std::numeric_limits<std::uint64_t>::max();
    if (filtered_size() > capacity)
        fail_short_data(writer);

    Picture picture;
    picture.width = m_header.width;
    picture.height = m_header.height;
    picture.sixteen_bit = m_header.bit_depth == 16;
    picture.has_alpha = m_transparency || m_header.colour_type == ColourType::grey_alpha
        || m_header.colour_type == ColourType::rgb_alpha;
    std::size_t size;
    if (__builtin_mul_overflow(std::size_t(picture.width), std::size_t(picture.height), &size)
        || __builtin_mul_overflow(size, picture.bytes_per_pixel(), &size))
        throw std::bad_alloc();

    if (path != detail::InflatePath::Zlib) {
        bool const done = m_header.interlaced ? inflate_interlaced(picture, size, writer) : inflate_whole(picture, size, writer);
        if (done)
            return picture;
    }
    if (path == detail::InflatePath::FastOnly)
        throw DecodeError(detail::fast_path_declined);
    // The fast path may leave its buffer behind for this one.
    if (!picture.pixels)
        picture.pixels = new_pixels(size);
    m_input_release.restart();
    inflate_rows(picture, writer);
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

// Fails with the error that decoding the rows in order would meet first, for
// data too short for its picture: a stream error, a filter type or palette
// index out of range in a row read whole, else "buffer error" where the data
// ends. Rows up to scratch_row_limit are read whole, with the row above. A
// longer row passes through in pieces; its bytes are known only where they
// need no row above (filter types 0 and 1, the first row of a pass), and its
// indices are checked there only.
void PngDecoder::fail_short_data(PixelWriter const& writer)
{
    std::size_t const longest = longest_row();
    bool const whole_rows = longest <= scratch_row_limit;
    std::size_t const piece = std::min(longest, scratch_row_limit);
    std::size_t const pixel = pixel_bytes();
    // A piece comes after the last pixel of the piece before it, which the
    // filters take as the left neighbour of its first pixel.
    std::vector<std::uint8_t> current(pixel + piece);
    std::uint8_t* const bytes = current.data() + pixel;
    // The row above when whole rows are read, else zeros (above the first row
    // of a pass).
    std::vector<std::uint8_t> above(pixel + piece);
    // Only palette indices can be out of range.
    bool const indexed = m_header.colour_type == ColourType::palette;

    Inflater inflater(m_pieces, &m_piece_done);
    for (Pass const& pass : passes()) {
        std::uint64_t const columns = pass_extent(m_header.width, pass.x, pass.dx);
        std::uint64_t const rows = pass_extent(m_header.height, pass.y, pass.dy);
        if (columns == 0 || rows == 0)
            continue;
        std::size_t const length = std::size_t(row_bytes(columns));
        std::size_t const columns_per_byte = std::size_t(8 / m_header.bit_depth);
        std::fill(above.begin(), above.end(), 0);
        for (std::uint64_t r = 0; r < rows; ++r) {
            std::uint8_t filter;
            inflater.read({ &filter, 1 });
            bool const known = indexed && filter <= 4 && (whole_rows || r == 0 || filter <= 1);
            int bad_index = -1;
            std::uint64_t column = 0;
            std::fill_n(current.begin(), pixel, 0);
            for (std::size_t done = 0; done < length;) {
                std::size_t const n = std::min(piece, length - done);
                inflater.read({ bytes, n });
                if (known && bad_index < 0) {
                    if (whole_rows)
                        detail::unfilter_row(filter, bytes, above.data(), bytes, n, pixel);
                    else
                        detail::unfilter_row(filter, current.data(), above.data(), current.data(), pixel + n, pixel);
                    std::uint64_t const count = std::min<std::uint64_t>(columns - column, std::uint64_t(n) * columns_per_byte);
                    bad_index = writer.first_invalid_index(bytes, std::size_t(count));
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

// Unfilters and converts the inflated rows of a non-interlaced image, in
// order. When they already are the picture's pixels (8-bit RGBA) they are
// unfiltered straight into place, a little before where they lie, with the
// picture row above as the row above.
void PngDecoder::convert_rows(Picture& picture, PixelWriter const& writer, std::uint8_t const* filtered) const
{
    Pass const& pass = whole_image[0];
    std::size_t const length = longest_row();
    std::vector<std::uint8_t> above(length);
    std::vector<std::uint8_t> current(length);
    bool const in_place = writer.rows_are_pixels();
    for (std::uint32_t y = 0; y < m_header.height; ++y, filtered += length + 1) {
        if (in_place) {
            std::uint8_t* out = picture.pixels.get() + std::size_t(y) * length;
            unfilter(filtered[0], filtered + 1, y ? out - length : above.data(), out, length);
            continue;
        }
        unfilter(filtered[0], filtered + 1, above.data(), current.data(), length);
        store_row(picture, writer, current.data(), m_header.width, pass, y);
        std::swap(current, above);
    }
}

// Inflates the whole image data with the strict inflater, straight from its
// chunks, which is much faster than zlib but tells only whether the data is
// a stream zlib takes and inflated to exactly the size given. Returns false
// when it did not, or the memory for it is not there, and leaves the
// decision, and the error text, to zlib.
//
// The rows of a non-interlaced image are inflated into the tail of the
// picture's own buffer and converted forward, row by row: each row of the
// picture ends before the next filtered row starts, as a picture row is at
// least as long as a filtered one or the tail is a byte per row longer than
// the picture.
bool PngDecoder::inflate_whole(Picture& picture, std::size_t picture_size, PixelWriter const& writer)
{
    std::uint64_t const filtered = filtered_size();
    if (m_compressed_size == 0 || filtered > std::numeric_limits<std::size_t>::max())
        return false;
    std::uint8_t* rows;
    try {
        std::size_t const buffer_size = std::max(picture_size, std::size_t(filtered));
        picture.pixels = new_pixels(buffer_size);
        rows = picture.pixels.get() + (buffer_size - filtered);
    } catch (std::bad_alloc const&) {
        return false;
    }
    m_input_release.restart();
    if (!detail::inflate_exact(m_pieces, { rows, std::size_t(filtered) }, &m_piece_done))
        return false;
    convert_rows(picture, writer, rows);
    return true;
}

// The rows of an interlaced image are scattered over the whole picture, so
// they are inflated through a small window instead, each row unfiltered and
// stored as soon as it is whole: no copy of the whole image data is held.
// Returns false as inflate_whole does, and where a row has a filter type or
// palette index out of range: zlib finds which fault comes first.
bool PngDecoder::inflate_interlaced(Picture& picture, std::size_t picture_size, PixelWriter const& writer)
{
    if (m_compressed_size == 0)
        return false;
    struct PassRows {
        Pass pass;
        std::uint64_t columns;
        std::uint64_t rows;
        std::size_t length;
    };
    std::vector<PassRows> passes;
    for (Pass const& pass : adam7) {
        std::uint64_t const columns = pass_extent(m_header.width, pass.x, pass.dx);
        std::uint64_t const rows = pass_extent(m_header.height, pass.y, pass.dy);
        if (columns != 0 && rows != 0)
            passes.push_back({ pass, columns, rows, std::size_t(row_bytes(columns)) });
    }
    std::size_t const longest = longest_row();
    std::unique_ptr<std::uint8_t[]> window;
    // The row being unfiltered and the one above it, each after one byte: a
    // row cut by the end of the window is put together in current, filter
    // byte first, and unfiltered where it lies.
    std::vector<std::uint8_t> current;
    std::vector<std::uint8_t> above;
    try {
        picture.pixels = new_pixels(picture_size);
        window = std::make_unique_for_overwrite<std::uint8_t[]>(interlaced_window);
        current.resize(longest + 1);
        above.resize(longest + 1);
    } catch (std::bad_alloc const&) {
        return false;
    }

    std::size_t const pixel = picture.bytes_per_pixel();
    std::size_t pass_index = 0;
    std::uint64_t row = 0;
    std::size_t cut_size = 0;
    auto take_row = [&](std::uint8_t const* filtered) {
        PassRows const& p = passes[pass_index];
        if (!detail::unfilter_row(filtered[0], filtered + 1, above.data() + 1, current.data() + 1, p.length, pixel_bytes()))
            return false;
        std::uint64_t const y = p.pass.y + row * p.pass.dy;
        std::uint8_t* const out = picture.pixels.get() + (y * picture.width + p.pass.x) * pixel;
        if (writer.write(current.data() + 1, std::size_t(p.columns), out, p.pass.dx * pixel) >= 0)
            return false;
        std::swap(current, above);
        if (++row == p.rows) {
            row = 0;
            std::fill(above.begin(), above.end(), 0);
            ++pass_index;
        }
        return true;
    };
    detail::InflateSink const sink = [&](std::span<std::uint8_t const> bytes) {
        while (!bytes.empty()) {
            std::size_t const row_size = passes[pass_index].length + 1;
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
    m_input_release.restart();
    return detail::inflate_streaming(m_pieces, filtered_size(), { window.get(), interlaced_window }, sink, &m_piece_done);
}

// Inflates the image data with zlib a row at a time, each row unfiltered in
// place and converted before the next is inflated.
void PngDecoder::inflate_rows(Picture& picture, PixelWriter const& writer)
{
    // Two rows, each with its filter byte: the one being decoded and the one
    // above it.
    std::vector<std::uint8_t> current(longest_row() + 1);
    std::vector<std::uint8_t> previous(longest_row() + 1);

    Inflater inflater(m_pieces, &m_piece_done);
    for (Pass const& pass : passes()) {
        std::uint64_t const columns = pass_extent(m_header.width, pass.x, pass.dx);
        std::uint64_t const rows = pass_extent(m_header.height, pass.y, pass.dy);
        if (columns == 0 || rows == 0)
            continue;
        std::size_t const length = std::size_t(row_bytes(columns));
        std::fill_n(previous.begin(), length + 1, 0);
        for (std::uint64_t r = 0; r < rows; ++r) {
            inflater.read({ current.data(), length + 1 });
            std::uint8_t* row = current.data() + 1;
            unfilter(current[0], row, previous.data() + 1, row, length);
            store_row(picture, writer, row, columns, pass, pass.y + r * pass.dy);
            std::swap(current, previous);
        }
    }
}

void PngDecoder::unfilter(std::uint8_t filter, std::uint8_t const* in, std::uint8_t const* above, std::uint8_t* out,
    std::size_t length) const
{
    // Filter types above 4 do not exist; such a row is damaged data.
    if (!detail::unfilter_row(filter, in, above, out, length, pixel_bytes()))
        fail(PngError::DataError);
}

// Converts one unfiltered row of a pass into RGBA pixels of the picture.
void PngDecoder::store_row(Picture& picture, PixelWriter const& writer, std::uint8_t const* row, std::uint64_t columns,
    Pass const& pass, std::uint64_t y) const
{
    std::size_t const pixel = picture.bytes_per_pixel();
    std::uint8_t* out = picture.pixels.get() + (y * picture.width + pass.x) * pixel;
    int const bad_index = writer.write(row, std::size_t(columns), out, pass.dx * pixel);
    if (bad_index >= 0)
        fail(PngError::InvalidPaletteIndex, std::to_string(bad_index));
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
    return PngDecoder(data, help).decode(detail::InflatePath::Fastest);
}

namespace detail {

Picture decode_png(std::span<std::uint8_t const> data, InflatePath path, DecodeHelp const& help)
{
    return PngDecoder(data, help).decode(path);
}

} // namespace detail

} // namespace imaging
