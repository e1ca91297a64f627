// The strict inflater against zlib: it takes every stream zlib makes, split
// anywhere, and gives zlib's bytes; it declines every malformed stream zlib
// refuses, and the decoder then reports zlib's own text.
#include "imaging/strict_inflate.h"
#include "imaging/png_decoder_paths.h"

#include "tests/support/png_builder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

using namespace png_builder;

namespace {

using Pieces = std::vector<std::span<std::uint8_t const>>;

// The strict inflater into a buffer of size bytes, which must agree with
// the same inflater streaming through its smallest window.
bool ours(Pieces const& pieces, std::size_t size, Bytes* out = nullptr)
{
    Bytes buffer(size);
    bool const ok = imaging::detail::inflate_exact(pieces, buffer);
    Bytes window(imaging::detail::min_window);
    Bytes streamed;
    bool const streamed_ok = imaging::detail::inflate_streaming(pieces, size, window, [&](std::span<std::uint8_t const> bytes) {
        streamed.insert(streamed.end(), bytes.begin(), bytes.end());
        return true;
    });
    EXPECT_EQ(streamed_ok, ok);
    if (ok) {
        EXPECT_EQ(streamed, buffer);
    }
    if (out)
        *out = buffer;
    return ok;
}

bool ours(Bytes const& stream, std::size_t size, Bytes* out = nullptr)
{
    return ours(Pieces { stream }, size, out);
}

// zlib's inflate over the whole stream: its status and what it gave.
int zlib_inflate(Bytes const& stream, Bytes& out)
{
    z_stream z {};
    inflateInit(&z);
    out.assign(stream.size() * 1032 + 64, 0);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int const status = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return status;
}

// Writes bits first bit lowest, as deflate does.
class BitWriter {
public:
    void put(std::uint32_t value, unsigned bits)
    {
        for (unsigned i = 0; i < bits; ++i)
            bit(value >> i & 1);
    }
    // A Huffman codeword goes out most significant bit first.
    void code(std::uint32_t codeword, unsigned bits)
    {
        for (unsigned i = bits; i-- > 0;)
            bit(codeword >> i & 1);
    }
    void align()
    {
        while (m_count != 0)
            bit(0);
    }
    Bytes const& bytes() const { return m_bytes; }

private:
    void bit(unsigned b)
    {
        if (m_count == 0)
            m_bytes.push_back(0);
        m_bytes.back() |= std::uint8_t(b << m_count);
        m_count = (m_count + 1) & 7;
    }
    Bytes m_bytes;
    unsigned m_count { 0 };
};

// Canonical codewords of a set of lengths.
std::vector<std::uint32_t> canonical(std::vector<int> const& lengths)
{
    std::vector<std::uint32_t> codes(lengths.size());
    std::uint32_t code = 0;
    for (int length = 1; length <= 15; ++length, code <<= 1) {
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] == length)
                codes[s] = code++;
        }
    }
    return codes;
}

// The fixed code's codeword of a literal/length symbol, and its length.
void fixed_symbol(BitWriter& w, unsigned symbol)
{
    if (symbol < 144)
        w.code(0x30 + symbol, 8);
    else if (symbol < 256)
        w.code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.code(symbol - 256, 7);
    else
        w.code(0xC0 + symbol - 280, 8);
}

// What the hand-built streams hold.
Bytes const five { 0, 'a', 'a', 'a', 'a' };

// Header (deflate, 32 KiB window) before, Adler-32 of data after.
Bytes zlib_stream(BitWriter w, Bytes const& data, std::uint8_t cmf = 0x78, std::uint8_t flg = 0x01)
{
    w.align();
    Bytes out { cmf, flg };
    out.insert(out.end(), w.bytes().begin(), w.bytes().end());
    put_u32(out, std::uint32_t(adler32(1, data.data(), uInt(data.size()))));
    return out;
}

// A code-length symbol with its extra bits.
struct LengthSymbol {
    int symbol;
    int extra;
};

// Run-length codes lengths with literal lengths and zero runs (17, 18).
std::vector<LengthSymbol> length_symbols(std::vector<int> const& lengths)
{
    std::vector<LengthSymbol> out;
    for (std::size_t i = 0; i < lengths.size();) {
        std::size_t run = 0;
        while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138)
            ++run;
        if (run >= 11) {
            out.push_back({ 18, int(run - 11) });
            i += run;
        } else if (run >= 3) {
            out.push_back({ 17, int(run - 3) });
            i += run;
        } else {
            out.push_back({ lengths[i], 0 });
            ++i;
        }
    }
    return out;
}

// A complete code-length code: sixteen symbols of four bits.
std::vector<int> const four_bit_precode = [] {
    std::vector<int> lengths(19, 4);
    lengths[13] = lengths[14] = lengths[15] = 0;
    return lengths;
}();

struct Dynamic {
    std::vector<int> litlen;  // lengths of the literal/length code
    std::vector<int> distance;
    std::vector<int> precode = four_bit_precode;
    std::vector<LengthSymbol> symbols;  // empty: from the lengths
};

// A final dynamic block's header; returns the codewords for its body.
void dynamic_header(BitWriter& w, Dynamic const& d)
{
    static constexpr int order[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
    w.put(1, 1);
    w.put(2, 2);
    w.put(unsigned(d.litlen.size()) - 257, 5);
    w.put(unsigned(d.distance.size()) - 1, 5);
    w.put(15, 4);
    for (int s : order)
        w.put(d.precode[s], 3);
    std::vector<int> all = d.litlen;
    all.insert(all.end(), d.distance.begin(), d.distance.end());
    std::vector<LengthSymbol> const symbols = d.symbols.empty() ? length_symbols(all) : d.symbols;
    std::vector<std::uint32_t> const codes = canonical(d.precode);
    for (LengthSymbol const& s : symbols) {
        w.code(codes[s.symbol], d.precode[s.symbol]);
        if (s.symbol == 16)
            w.put(s.extra, 2);
        else if (s.symbol == 17)
            w.put(s.extra, 3);
        else if (s.symbol == 18)
            w.put(s.extra, 7);
    }
}

// Lengths of a literal/length code over symbols 0..257 where the given
// symbols have the given lengths.
std::vector<int> litlen_lengths(std::initializer_list<std::pair<int, int>> set, std::size_t count = 258)
{
    std::vector<int> lengths(count, 0);
    for (auto [symbol, length] : set)
        lengths[std::size_t(symbol)] = length;
    return lengths;
}

// A dynamic block whose body is the literals first (0 unless given) and 'a',
// then a match of three at distance one, then end of block: "\0aaaa". The
// literal/length code is {0: 2, 'a': 2, 256: 2, 257: 2} unless the case
// changes it; the body uses the codewords of whatever code results.
Bytes dynamic_stream(Dynamic d, bool use_missing_distance = false, std::uint8_t first = 0)
{
    BitWriter w;
    dynamic_header(w, d);
    std::vector<std::uint32_t> const lit = canonical(d.litlen);
    std::vector<std::uint32_t> const dist = canonical(d.distance);
    auto symbol = [&](int s) { w.code(lit[std::size_t(s)], unsigned(d.litlen[std::size_t(s)])); };
    symbol(first);
    symbol('a');
    if (d.litlen.size() > 257 && d.litlen[257] != 0) {
        symbol(257);
        if (use_missing_distance)
            w.code(1, 1);  // the one-bit codeword no symbol has
        else if (d.distance[0] != 0)
            w.code(dist[0], unsigned(d.distance[0]));
    }
    if (d.litlen[256] != 0)
        symbol(256);
    return zlib_stream(w, { first, 'a', 'a', 'a', 'a' });
}

Dynamic const good_dynamic = [] {
    Dynamic d;
    d.litlen = litlen_lengths({ { 0, 2 }, { 'a', 2 }, { 256, 2 }, { 257, 2 } });
    d.distance = { 1 };
    return d;
}();

// A fixed block of the given symbols, each with its distance code or -1,
// for data.
Bytes fixed_stream(std::vector<std::pair<unsigned, int>> symbols, Bytes const& data = five)
{
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    for (auto [symbol, distance] : symbols) {
        fixed_symbol(w, symbol);
        if (distance >= 0)
            w.code(unsigned(distance), 5);
    }
    fixed_symbol(w, 256);
    return zlib_stream(w, data);
}

// The stream as the image data of a one-row grey image of size - 1 pixels,
// over two IDAT chunks.
Bytes as_png(Bytes const& stream, std::size_t size)
{
    std::size_t const half = stream.size() / 2;
    return file({ ihdr(std::uint32_t(size - 1), 1, 8, 0), chunk("IDAT", Bytes(stream.begin(), stream.begin() + std::ptrdiff_t(half))),
        chunk("IDAT", Bytes(stream.begin() + std::ptrdiff_t(half), stream.end())), iend() });
}

std::string decode_error(Bytes const& png, imaging::detail::InflatePath path)
{
    try {
        imaging::detail::decode_png(png, path);
    } catch (imaging::DecodeError const& error) {
        return error.what();
    }
    return "";
}

struct Case {
    char const* name;
    Bytes stream;
    int zlib_status;  // Z_STREAM_END where zlib takes it
};

// Every stream zlib refuses, the inflater declines, and the decoder gives
// zlib's text on either path; where zlib takes the stream, so does the
// inflater, with the same bytes. The cases next to each refused one show
// that the builder makes streams that are right but for the fault.
TEST(Inflater, DeclinesWhatZlibRefuses)
{
    Bytes const good_fixed = fixed_stream({ { 0, -1 }, { 'a', -1 }, { 257, 0 } });
    auto with_header = [](Bytes stream, std::uint8_t cmf, std::uint8_t flg) {
        stream[0] = cmf;
        stream[1] = flg;
        return stream;
    };
    auto stored = [](std::uint16_t length, std::uint16_t complement) {
        BitWriter w;
        w.put(1, 1);
        w.put(0, 2);
        w.align();
        w.put(length, 16);
        w.put(complement, 16);
        for (std::uint8_t byte : five)
            w.put(byte, 8);
        return zlib_stream(w, five);
    };
    auto dynamic = [](auto change) {
        Dynamic d = good_dynamic;
        change(d);
        return d;
    };
    std::vector<Case> const cases {
        { "fixed block", good_fixed, Z_STREAM_END },
        { "fixed block with symbol 286", fixed_stream({ { 0, -1 }, { 'a', -1 }, { 286, -1 } }), Z_DATA_ERROR },
        { "fixed block with symbol 287", fixed_stream({ { 0, -1 }, { 'a', -1 }, { 287, -1 } }), Z_DATA_ERROR },
        { "fixed block with distance code 30", fixed_stream({ { 0, -1 }, { 'a', -1 }, { 257, 30 } }), Z_DATA_ERROR },
        { "fixed block with distance code 31", fixed_stream({ { 0, -1 }, { 'a', -1 }, { 257, 31 } }), Z_DATA_ERROR },
        { "distance too far back", fixed_stream({ { 0, -1 }, { 'a', -1 }, { 257, 2 } }), Z_DATA_ERROR },
        { "wrong checksum",
            [&] {
                Bytes s = good_fixed;
                s.back() ^= 1;
                return s;
            }(),
            Z_DATA_ERROR },
        { "header check wrong", with_header(good_fixed, 0x78, 0x02), Z_DATA_ERROR },
        { "method 7", with_header(good_fixed, 0x77, 0x1F - (0x7700 % 31)), Z_DATA_ERROR },
        { "window of 64 KiB", with_header(good_fixed, 0x88, 0x1F - (0x8800 % 31)), Z_DATA_ERROR },
        { "window of 512 bytes", with_header(good_fixed, 0x18, 0x1F - (0x1800 % 31)), Z_STREAM_END },
        { "preset dictionary", with_header(good_fixed, 0x78, 0x20 | (0x1F - (0x7820 % 31))), Z_NEED_DICT },
        { "block type 3",
            [] {
                BitWriter w;
                w.put(1, 1);
                w.put(3, 2);
                return zlib_stream(w, {});
            }(),
            Z_DATA_ERROR },
        { "stored block", stored(5, 0xFFFA), Z_STREAM_END },
        { "stored block with a wrong complement", stored(5, 0xFFFB), Z_DATA_ERROR },
        { "dynamic block", dynamic_stream(good_dynamic), Z_STREAM_END },
        // Each as it would be right if the rule were not there: the code
        // padded with unused symbols, the repeat standing for three zeros.
        { "287 literal/length codes", dynamic_stream(dynamic([](Dynamic& d) { d.litlen.resize(287); })), Z_DATA_ERROR },
        { "32 distance codes", dynamic_stream(dynamic([](Dynamic& d) { d.distance.resize(32); })), Z_DATA_ERROR },
        { "repeat with nothing before it",
            dynamic_stream(dynamic([](Dynamic& d) {
                d.litlen = litlen_lengths({ { 3, 2 }, { 'a', 2 }, { 256, 2 }, { 257, 2 } });
                d.symbols = length_symbols({ d.litlen.begin() + 3, d.litlen.end() });
                d.symbols.insert(d.symbols.begin(), { 16, 0 });
                d.symbols.push_back({ 1, 0 });
            }),
                false, 3),
            Z_DATA_ERROR },
        { "repeat past the end",
            dynamic_stream(dynamic([](Dynamic& d) {
                d.distance = { 1, 1 };
                d.symbols = length_symbols(d.litlen);
                d.symbols.push_back({ 1, 0 });
                d.symbols.push_back({ 16, 0 });
            })),
            Z_DATA_ERROR },
        { "incomplete code-length code", dynamic_stream(dynamic([](Dynamic& d) { d.precode[12] = 0; })), Z_DATA_ERROR },
        { "over-subscribed code-length code", dynamic_stream(dynamic([](Dynamic& d) { d.precode[13] = 4; })), Z_DATA_ERROR },
        { "over-subscribed literal/length code", dynamic_stream(dynamic([](Dynamic& d) { d.litlen['b'] = 2; })), Z_DATA_ERROR },
        { "incomplete literal/length code", dynamic_stream(dynamic([](Dynamic& d) { d.litlen['a'] = 3; })), Z_DATA_ERROR },
        { "no end-of-block code",
            dynamic_stream(dynamic([](Dynamic& d) { d.litlen = litlen_lengths({ { 0, 2 }, { 'a', 2 }, { 'b', 2 }, { 257, 2 } }); })),
            Z_DATA_ERROR },
        { "over-subscribed distance code", dynamic_stream(dynamic([](Dynamic& d) { d.distance = { 1, 1, 1 }; })), Z_DATA_ERROR },
        { "incomplete distance code of two bits", dynamic_stream(dynamic([](Dynamic& d) { d.distance = { 2 }; })), Z_DATA_ERROR },
        { "the one-bit distance codeword no symbol has", dynamic_stream(good_dynamic, true), Z_DATA_ERROR },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes from_zlib;
        ASSERT_EQ(zlib_inflate(c.stream, from_zlib), c.zlib_status);
        Bytes from_ours;
        bool const taken = ours(c.stream, 5, &from_ours);
        EXPECT_EQ(taken, c.zlib_status == Z_STREAM_END);
        if (taken) {
            EXPECT_EQ(from_ours, from_zlib);
        }
        Bytes const png = as_png(c.stream, 5);
        std::string const plain = decode_error(png, imaging::detail::InflatePath::ZlibOnly);
        EXPECT_EQ(decode_error(png, imaging::detail::InflatePath::StrictThenZlib), plain);
        if (!taken) {
            EXPECT_EQ(decode_error(png, imaging::detail::InflatePath::StrictOnly), imaging::detail::fast_path_declined);
        }
    }
}

// Symbols 286 and 287 and distance codes 30 and 31 mean nothing. Whatever
// length (with distance one) or distance a looser inflater might give them,
// and so whatever data and checksum it would find right, this one declines.
TEST(Inflater, DeclinesSymbolsWithoutMeaning)
{
    Bytes data;
    for (unsigned symbol : { 286u, 287u }) {
        for (std::size_t length = 0; length <= 258; ++length) {
            data = { 0, 'a' };
            data.insert(data.end(), length, 'a');
            Bytes const stream = fixed_stream({ { 0, -1 }, { 'a', -1 }, { symbol, 0 } }, data);
            EXPECT_FALSE(ours(stream, data.size())) << symbol << " as length " << length;
            EXPECT_EQ(zlib_inflate(stream, data), Z_DATA_ERROR);
        }
    }
    for (int code : { 30, 31 }) {
        for (Bytes const& meaning : { Bytes { 0, 'a', 'a', 'a', 'a' }, Bytes { 0, 'a', 0, 'a', 0 } }) {
            Bytes const stream = fixed_stream({ { 0, -1 }, { 'a', -1 }, { 257, code } }, meaning);
            EXPECT_FALSE(ours(stream, meaning.size())) << code;
            EXPECT_EQ(zlib_inflate(stream, data), Z_DATA_ERROR);
        }
    }
}

// zlib takes a code of one one-bit codeword, and a distance code without
// codewords in a block that has no match; so does the inflater.
TEST(Inflater, TakesTheIncompleteCodesZlibTakes)
{
    BitWriter w;
    w.put(0, 1);  // a stored block with the first five bytes
    w.put(0, 2);
    w.align();
    w.put(5, 16);
    w.put(0xFFFA, 16);
    for (std::uint8_t byte : five)
        w.put(byte, 8);
    Dynamic d;
    d.litlen = litlen_lengths({ { 256, 1 } }, 257);
    d.distance = { 0 };
    dynamic_header(w, d);
    w.code(0, 1);  // end of block
    Bytes const stream = zlib_stream(w, five);
    Bytes from_zlib;
    ASSERT_EQ(zlib_inflate(stream, from_zlib), Z_STREAM_END);
    Bytes from_ours;
    ASSERT_TRUE(ours(stream, 5, &from_ours));
    EXPECT_EQ(from_ours, from_zlib);
}

// Two literals with short codewords are written by one lookup. Where the
// output has room for the first only, the stream inflates to more than asked
// for and is declined; the second byte is never written past the end.
TEST(Inflater, DeclinesAPairOfLiteralsWithRoomForOne)
{
    Dynamic d;
    d.litlen = litlen_lengths({ { 'a', 2 }, { 'b', 2 }, { 'c', 2 }, { 256, 2 } });
    d.distance = { 1 };
    std::vector<std::uint32_t> const codes = canonical(d.litlen);
    Bytes const data { 'a', 'b', 'c', 'a', 'b' };
    BitWriter w;
    dynamic_header(w, d);
    for (std::uint8_t byte : data)
        w.code(codes[byte], 2);
    w.code(codes[256], 2);
    Bytes const stream = zlib_stream(w, data);
    Bytes out;
    ASSERT_TRUE(ours(stream, data.size(), &out));
    EXPECT_EQ(out, data);
    for (std::size_t size = 0; size < data.size(); ++size)
        EXPECT_FALSE(ours(stream, size)) << size;
}

// Data of several kinds: noise, text-like bytes, runs and repeats at short
// distances, so that every kind of block and match turns up.
Bytes sample(std::mt19937& random, std::size_t size, int kind)
{
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        switch (kind) {
        case 0:
            out[i] = std::uint8_t(random());
            break;
        case 1:
            out[i] = std::uint8_t("etaoin shrdlu\n"[random() % 14]);
            break;
        case 2:
            out[i] = i >= 7 && random() % 16 != 0 ? out[i - 1 - random() % 7] : std::uint8_t(random() % 4);
            break;
        default:
            out[i] = i >= 300 && random() % 64 != 0 ? out[i - 300] : std::uint8_t(random());
            break;
        }
    }
    return out;
}

Bytes compress(Bytes const& data, int level, int strategy, int window_bits, std::mt19937& random)
{
    z_stream z {};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, strategy), Z_OK);
    Bytes out(deflateBound(&z, uLong(data.size())) + 1024);
    z.next_in = const_cast<Bytef*>(data.data());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // Some flushes on the way: empty stored blocks, byte-aligned blocks.
    std::size_t fed = 0;
    while (fed < data.size()) {
        std::size_t const n = std::min<std::size_t>(data.size() - fed, 1 + random() % 40000);
        z.avail_in = uInt(n);
        fed += n;
        int const flush = fed == data.size() ? Z_FINISH : std::array { Z_NO_FLUSH, Z_SYNC_FLUSH, Z_FULL_FLUSH }[random() % 3];
        deflate(&z, flush);
    }
    if (data.empty())
        deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Splits stream into pieces of random sizes, with single bytes and empty
// pieces among them.
Pieces split(Bytes const& stream, std::mt19937& random)
{
    Pieces out;
    std::size_t at = 0;
    while (at < stream.size()) {
        std::size_t n;
        switch (random() % 4) {
        case 0:
            n = 0;
            break;
        case 1:
            n = 1;
            break;
        case 2:
            n = 1 + random() % 20;
            break;
        default:
            n = 1 + random() % 70000;
            break;
        }
        n = std::min(n, stream.size() - at);
        out.emplace_back(stream.data() + at, n);
        at += n;
    }
    out.emplace_back(stream.data() + at, 0);
    return out;
}

// zlib's own streams at every level and strategy, split anywhere, inflate to
// the same bytes; asked for a byte more or less, the inflater declines.
TEST(Inflater, TakesZlibStreamsSplitAnywhere)
{
    std::mt19937 random(7);
    struct Setting {
        int level;
        int strategy;
        int window_bits;
    };
    for (Setting const s : { Setting { 0, Z_DEFAULT_STRATEGY, 15 }, Setting { 1, Z_DEFAULT_STRATEGY, 15 },
             Setting { 6, Z_DEFAULT_STRATEGY, 15 }, Setting { 9, Z_DEFAULT_STRATEGY, 9 }, Setting { 6, Z_FIXED, 15 },
             Setting { 6, Z_HUFFMAN_ONLY, 15 }, Setting { 6, Z_RLE, 15 }, Setting { 9, Z_FILTERED, 12 } }) {
        for (int kind = 0; kind < 4; ++kind) {
            for (std::size_t size : { std::size_t(0), std::size_t(1), std::size_t(300), std::size_t(200000) }) {
                SCOPED_TRACE(testing::Message() << "level " << s.level << " strategy " << s.strategy << " kind " << kind << " size " << size);
                Bytes const data = sample(random, size, kind);
                Bytes const stream = compress(data, s.level, s.strategy, s.window_bits, random);
                Pieces const pieces = split(stream, random);
                Bytes out;
                ASSERT_TRUE(ours(pieces, size, &out));
                ASSERT_EQ(out, data);
                EXPECT_FALSE(ours(pieces, size + 1));
                if (size > 0) {
                    EXPECT_FALSE(ours(pieces, size - 1));
                }
            }
        }
    }
}

// A stream cut short anywhere is declined, never read past its end.
TEST(Inflater, DeclinesStreamsCutShort)
{
    std::mt19937 random(11);
    Bytes const data = sample(random, 5000, 2);
    Bytes const stream = compress(data, 6, Z_DEFAULT_STRATEGY, 15, random);
    for (std::size_t keep = 0; keep < stream.size(); ++keep) {
        Bytes const cut(stream.begin(), stream.begin() + std::ptrdiff_t(keep));
        EXPECT_FALSE(ours(cut, data.size())) << keep;
    }
}

} // namespace
