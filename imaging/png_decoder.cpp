#include "imaging/png_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace imaging {

namespace {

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

    bool is(char const (&name)[5]) const { return std::memcmp(type.data(), name, 4) == 0; }
};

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

std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    int const p = a + b - c;
    int const pa = std::abs(p - a);
    int const pb = std::abs(p - b);
    int const pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    if (pb <= pc)
        return b;
    return c;
}

// Undoes the filter of one row in place. The left neighbour lies
// pixel_bytes back; previous is the unfiltered row above (zeros for the first
// row of a pass).
void unfilter(std::uint8_t filter, std::span<std::uint8_t> row, std::uint8_t const* previous, std::size_t pixel_bytes)
{
    std::size_t const n = row.size();
    std::uint8_t* r = row.data();
    switch (filter) {
    case 0:
        return;
    case 1:
        for (std::size_t i = pixel_bytes; i < n; ++i)
            r[i] = std::uint8_t(r[i] + r[i - pixel_bytes]);
        return;
    case 2:
        for (std::size_t i = 0; i < n; ++i)
            r[i] = std::uint8_t(r[i] + previous[i]);
        return;
    case 3:
        for (std::size_t i = 0; i < n; ++i) {
            unsigned const left = i >= pixel_bytes ? r[i - pixel_bytes] : 0;
            r[i] = std::uint8_t(r[i] + ((left + previous[i]) >> 1));
        }
        return;
    case 4:
        for (std::size_t i = 0; i < n; ++i) {
            bool const has_left = i >= pixel_bytes;
            std::uint8_t const left = has_left ? r[i - pixel_bytes] : 0;
            std::uint8_t const upper_left = has_left ? previous[i - pixel_bytes] : 0;
            r[i] = std::uint8_t(r[i] + paeth(left, previous[i], upper_left));
        }
        return;
    default:
        // Filter types above 4 do not exist; such a row is damaged data.
        fail(PngError::DataError);
    }
}

// Sample number index of an unfiltered row at the given bit depth.
std::uint16_t sample_at(std::uint8_t const* row, std::uint64_t index, int depth)
{
    switch (depth) {
    case 16:
        return read_u16(row + 2 * index);
    case 8:
        return row[index];
    default: {
        std::uint64_t const bit = index * unsigned(depth);
        int const shift = 8 - depth - int(bit % 8);
        return std::uint16_t((row[bit / 8] >> shift) & ((1u << depth) - 1));
    }
    }
}

// Widens a sample to the channel width by repeating its bits: 16-bit
// samples go into 16-bit channels unchanged, narrower ones fill 8 bits.
template<typename Channel>
Channel widen(std::uint16_t value, int depth)
{
    if constexpr (sizeof(Channel) == 2) {
        return value;
    } else {
        switch (depth) {
        case 1:
            return Channel(value * 0xFF);
        case 2:
            return Channel(value * 0x55);
        case 4:
            return Channel(value * 0x11);
        default:
            return Channel(value);
        }
    }
}

// Inflates the image data, one zlib stream split over several chunks, a
// piece at a time. The only place that knows the inflate library.
class Inflater {
public:
    explicit Inflater(std::span<std::span<std::uint8_t const> const> pieces)
        : m_pieces(pieces)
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
    std::size_t m_next_piece { 0 };
};

struct PaletteEntry {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha;
};

// The state of one decoding: what the chunks said, then the picture.
class PngDecoder {
public:
    explicit PngDecoder(std::span<std::uint8_t const> data)
        : m_data(data)
    {
    }

    Picture decode()
    {
        read_signature();
        read_header();
        read_chunks();
        check_format();
        return decode_image();
    }

private:
    void read_signature();
    void read_header();
    void read_chunks();
    Chunk read_chunk(bool first);
    void process_chunk(Chunk const& chunk);
    void process_plte(Chunk const& chunk);
    void process_trns(Chunk const& chunk);
    void process_idat(Chunk const& chunk);
    void check_format();
    std::span<Pass const> passes() const;
    std::uint64_t row_bytes(std::uint64_t columns) const;
    std::uint64_t filtered_size() const;
    Picture decode_image();
    template<typename Channel>
    void store_row(Picture& picture, std::uint8_t const* row, std::uint64_t columns, Pass const& pass, std::uint64_t y) const;

    std::span<std::uint8_t const> m_data;
    std::size_t m_offset { 0 };
    Header m_header;
    int m_channels { 0 };
    std::vector<PaletteEntry> m_palette;
    // Whether a tRNS chunk took effect; for grey and colour images it set
    // the key, compared with raw samples.
    bool m_transparency { false };
    std::array<std::uint16_t, 3> m_key {};
    std::vector<std::span<std::uint8_t const>> m_compressed;
    std::uint64_t m_compressed_size { 0 };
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
    uLong crc = crc32(0, start + 4, 4);
    crc = crc32(crc, chunk.data.data(), uInt(length));
    check(crc == read_u32(start + 8 + length), PngError::CrcMismatch);
    m_offset += 12 + std::size_t(length);
    return chunk;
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
    m_compressed.push_back(chunk.data);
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

Picture PngDecoder::decode_image()
{
    // Refuse a picture that the compressed data could never fill before
    // allocating anything for it.
    std::uint64_t capacity;
    if (__builtin_mul_overflow(m_compressed_size, max_inflate_ratio, &capacity))
        capacity = std::numeric_limits<std::uint64_t>::max();
    if (filtered_size() > capacity)
        fail(PngError::BufferError);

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
    picture.pixels = std::make_unique_for_overwrite<std::uint8_t[]>(size);

    std::uint64_t longest_row = 0;
    for (Pass const& pass : passes())
        longest_row = std::max(longest_row, row_bytes(pass_extent(m_header.width, pass.x, pass.dx)));
    // Two rows, each with its filter byte: the one being decoded and the one
    // above it.
    std::vector<std::uint8_t> current(std::size_t(longest_row) + 1);
    std::vector<std::uint8_t> previous(std::size_t(longest_row) + 1);
    std::size_t const pixel_bytes = std::max(1, m_channels * m_header.bit_depth / 8);

    Inflater inflater(m_compressed);
    for (Pass const& pass : passes()) {
        std::uint64_t const columns = pass_extent(m_header.width, pass.x, pass.dx);
        std::uint64_t const rows = pass_extent(m_header.height, pass.y, pass.dy);
        if (columns == 0 || rows == 0)
            continue;
        std::size_t const length = std::size_t(row_bytes(columns));
        std::fill_n(previous.begin(), length + 1, 0);
        for (std::uint64_t r = 0; r < rows; ++r) {
            inflater.read({ current.data(), length + 1 });
            unfilter(current[0], { current.data() + 1, length }, previous.data() + 1, pixel_bytes);
            std::uint64_t const y = pass.y + r * pass.dy;
            if (picture.sixteen_bit)
                store_row<std::uint16_t>(picture, current.data() + 1, columns, pass, y);
            else
                store_row<std::uint8_t>(picture, current.data() + 1, columns, pass, y);
            std::swap(current, previous);
        }
    }
    return picture;
}

// Converts one unfiltered row of a pass into RGBA pixels of the picture.
template<typename Channel>
void PngDecoder::store_row(Picture& picture, std::uint8_t const* row, std::uint64_t columns, Pass const& pass, std::uint64_t y) const
{
    constexpr Channel opaque = std::numeric_limits<Channel>::max();
    int const depth = m_header.bit_depth;
    bool const keyed = m_transparency;
    std::uint8_t* out = picture.pixels.get() + (y * picture.width + pass.x) * sizeof(Channel) * 4;
    std::size_t const out_step = std::size_t(pass.dx) * sizeof(Channel) * 4;
    for (std::uint64_t column = 0; column < columns; ++column, out += out_step) {
        std::uint64_t const first = column * unsigned(m_channels);
        std::array<Channel, 4> rgba;
        switch (m_header.colour_type) {
        case ColourType::grey: {
            std::uint16_t const grey = sample_at(row, first, depth);
            Channel const value = widen<Channel>(grey, depth);
            rgba = { value, value, value, keyed && grey == m_key[0] ? Channel(0) : opaque };
            break;
        }
        case ColourType::rgb: {
            std::array<std::uint16_t, 3> const raw { sample_at(row, first, depth), sample_at(row, first + 1, depth),
                sample_at(row, first + 2, depth) };
            rgba = { widen<Channel>(raw[0], depth), widen<Channel>(raw[1], depth), widen<Channel>(raw[2], depth),
                keyed && raw == m_key ? Channel(0) : opaque };
            break;
        }
        case ColourType::palette: {
            std::uint16_t const index = sample_at(row, first, depth);
            if (index >= m_palette.size())
                fail(PngError::InvalidPaletteIndex, std::to_string(index));
            PaletteEntry const& entry = m_palette[index];
            rgba = { entry.red, entry.green, entry.blue, entry.alpha };
            break;
        }
        case ColourType::grey_alpha: {
            Channel const value = widen<Channel>(sample_at(row, first, depth), depth);
            rgba = { value, value, value, widen<Channel>(sample_at(row, first + 1, depth), depth) };
            break;
        }
        default:
            rgba = { widen<Channel>(sample_at(row, first, depth), depth), widen<Channel>(sample_at(row, first + 1, depth), depth),
                widen<Channel>(sample_at(row, first + 2, depth), depth), widen<Channel>(sample_at(row, first + 3, depth), depth) };
            break;
        }
        std::memcpy(out, rgba.data(), sizeof rgba);
    }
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

Picture decode_png(std::span<std::uint8_t const> data)
{
    return PngDecoder(data).decode();
}

} // namespace imaging
