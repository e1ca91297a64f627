#include "imaging/strict_inflate.h"

#include "imaging/adler32.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace imaging::detail {

namespace {

// A decoding table entry, one 32-bit word:
//   bit 31      a literal, its byte in bits 16-23
//   bit 30      with bit 31: a pair of literals, the second's byte in bits
//               8-15 (primary literal/length table only)
//   bits 16-30  otherwise the value: length or distance base, code-length
//               symbol, or where a subtable starts
//   bit 15      not a literal, length or distance: end of block, subtable or
//               a code the stream may not use
//   bit 14      a subtable, indexed by the next (bits 8-12) bits
//   bit 13      end of block
//   bits 8-12   bits of the codeword at this table level (not of a pair)
//   bits 0-7    bits to drop: codeword and extra bits together
// A length or distance is its base plus the extra bits that follow the
// codeword, so one shift consumes both.
constexpr std::uint32_t literal_flag = 1u << 31;
constexpr std::uint32_t pair_flag = 1u << 30;
constexpr std::uint32_t exceptional_flag = 1u << 15;
constexpr std::uint32_t subtable_flag = 1u << 14;
constexpr std::uint32_t end_of_block_flag = 1u << 13;
// An entry for codes no symbol has (of an incomplete code), or for symbols a
// stream may not use (286 and 287, distances 30 and 31).
constexpr std::uint32_t invalid_entry = exceptional_flag;

constexpr std::uint32_t value_of(std::uint32_t entry)
{
    return entry >> 16 & 0x7FFF;
}

constexpr unsigned drop_of(std::uint32_t entry)
{
    return entry & 0xFF;
}

constexpr unsigned code_bits_of(std::uint32_t entry)
{
    return entry >> 8 & 0x1F;
}

// Table bits: primary tables of 11 (literal/length), 8 (distance) and 7 (code
// length) bits, with subtables for longer codewords, and the most entries
// such tables can need for codewords of up to 15 bits.
constexpr unsigned litlen_bits = 11;
constexpr unsigned distance_bits = 8;
constexpr unsigned precode_bits = 7;
constexpr std::size_t litlen_enough = 2342;
constexpr std::size_t distance_enough = 402;
constexpr unsigned max_code_bits = 15;
constexpr std::uint64_t litlen_mask = (1u << litlen_bits) - 1;
constexpr std::uint64_t distance_mask = (1u << distance_bits) - 1;

constexpr unsigned litlen_symbols = 288;
constexpr unsigned distance_symbols = 32;
constexpr unsigned precode_symbols = 19;
constexpr unsigned end_of_block = 256;

// Per symbol, its entry without the codeword bits (those are added when the
// table is built): flags, value and, in bits 0-7, its extra bits.
constexpr std::array<std::uint32_t, litlen_symbols> litlen_templates = [] {
    constexpr std::array<std::uint16_t, 29> base { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83,
        99, 115, 131, 163, 195, 227, 258 };
    constexpr std::array<std::uint8_t, 29> extra { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
        0 };
    std::array<std::uint32_t, litlen_symbols> out {};
    for (unsigned s = 0; s < 256; ++s)
        out[s] = literal_flag | s << 16;
    out[end_of_block] = exceptional_flag | end_of_block_flag;
    for (unsigned s = 0; s < base.size(); ++s)
        out[257 + s] = std::uint32_t(base[s]) << 16 | extra[s];
    out[286] = out[287] = invalid_entry;
    return out;
}();

constexpr std::array<std::uint32_t, distance_symbols> distance_templates = [] {
    std::array<std::uint32_t, distance_symbols> out {};
    std::uint32_t base = 1;
    for (unsigned s = 0; s < 30; ++s) {
        unsigned const extra = s < 2 ? 0 : s / 2 - 1;
        out[s] = base << 16 | extra;
        base += 1u << extra;
    }
    out[30] = out[31] = invalid_entry;
    return out;
}();

constexpr std::array<std::uint32_t, precode_symbols> precode_templates = [] {
    std::array<std::uint32_t, precode_symbols> out {};
    for (unsigned s = 0; s < precode_symbols; ++s)
        out[s] = s << 16;
    return out;
}();

constexpr std::array<std::uint8_t, precode_symbols> precode_order { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1,
    15 };

enum class CodeKind {
    Precode,
    Litlen,
    Distance,
};

// Fills table from the codeword lengths of count symbols, as canonical
// Huffman decoding entries. Refuses what zlib refuses: an over-subscribed
// set, and an incomplete one except a single codeword of one bit in a
// literal/length or distance code. A distance code without codewords is
// allowed (the block may use no distance), its entries all invalid; a code-
// length code without codewords is refused here, though zlib only fails on it
// later.
bool build_table(std::uint8_t const* lengths, unsigned count, std::uint32_t const* templates, unsigned root, std::uint32_t* table,
    std::size_t capacity, CodeKind kind)
{
    std::array<unsigned, max_code_bits + 1> counts {};
    for (unsigned s = 0; s < count; ++s)
        ++counts[lengths[s]];
    counts[0] = 0;
    unsigned longest = max_code_bits;
    while (longest > 0 && counts[longest] == 0)
        --longest;
    std::size_t const primary = std::size_t(1) << root;
    if (longest == 0) {
        if (kind != CodeKind::Distance)
            return false;
        std::fill_n(table, primary, invalid_entry);
        return true;
    }
    int left = 1;
    for (unsigned length = 1; length <= max_code_bits; ++length) {
        left = 2 * left - int(counts[length]);
        if (left < 0)
            return false;
    }
    if (left > 0) {
        if (kind == CodeKind::Precode || longest != 1)
            return false;
        std::fill_n(table, primary, invalid_entry);
    }

    // Symbols sorted by codeword length, then by value: canonical order.
    std::array<unsigned, max_code_bits + 2> offsets {};
    for (unsigned length = 1; length <= max_code_bits; ++length)
        offsets[length + 1] = offsets[length] + counts[length];
    std::array<std::uint16_t, litlen_symbols> sorted;
    for (unsigned s = 0; s < count; ++s) {
        if (lengths[s] != 0)
            sorted[offsets[lengths[s]]++] = std::uint16_t(s);
    }

    std::array<unsigned, max_code_bits + 1> remaining = counts;
    std::size_t next_free = primary;
    std::size_t subtable = 0;
    unsigned subtable_bits = 0;
    std::uint32_t prefix = ~0u;
    std::uint32_t code = 0;
    std::size_t index = 0;
    for (unsigned length = 1; length <= longest; ++length, code <<= 1) {
        for (unsigned k = 0; k < counts[length]; ++k, ++code, --remaining[length]) {
            unsigned const symbol = sorted[index++];
            // Codewords arrive first bit first, so tables are indexed by
            // their bits reversed.
            std::uint32_t reversed = 0;
            for (unsigned b = 0; b < length; ++b)
                reversed |= (code >> b & 1) << (length - 1 - b);
            if (length <= root) {
                std::uint32_t const entry = templates[symbol] + length * 0x101;
                for (std::size_t i = reversed; i < primary; i += std::size_t(1) << length)
                    table[i] = entry;
                continue;
            }
            if ((reversed & (primary - 1)) != prefix) {
                // A new subtable, just large enough for every codeword that
                // begins with these root bits.
                prefix = reversed & std::uint32_t(primary - 1);
                subtable_bits = length - root;
                int room = 1 << subtable_bits;
                while (subtable_bits + root < longest) {
                    room -= int(remaining[subtable_bits + root]);
                    if (room <= 0)
                        break;
                    ++subtable_bits;
                    room <<= 1;
                }
                subtable = next_free;
                next_free += std::size_t(1) << subtable_bits;
                if (next_free > capacity)
                    return false;
                table[prefix] = std::uint32_t(subtable) << 16 | exceptional_flag | subtable_flag | subtable_bits << 8 | root;
            }
            std::uint32_t const entry = templates[symbol] + (length - root) * 0x101;
            for (std::size_t i = reversed >> root; i < (std::size_t(1) << subtable_bits); i += std::size_t(1) << (length - root))
                table[subtable + i] = entry;
        }
    }
    return true;
}

// Where a literal's codeword leaves room in the primary literal/length table
// for the whole codeword of the literal after it, the entry holds both:
// photographs are mostly short literal codewords, and one lookup then writes
// two bytes. Entries are rewritten from the last down, so the entry for the
// bits after the first codeword, at a lower index, is still a plain one.
void pair_literals(std::uint32_t* table)
{
    for (std::size_t i = std::size_t(1) << litlen_bits; i-- > 0;) {
        std::uint32_t const first = table[i];
        unsigned const first_bits = drop_of(first);
        if (!(first & literal_flag) || first_bits >= litlen_bits)
            continue;
        std::uint32_t const second = table[i >> first_bits];
        unsigned const bits = first_bits + drop_of(second);
        if ((second & literal_flag) && bits <= litlen_bits)
            table[i] = literal_flag | pair_flag | (first & 0xFF0000) | (second >> 8 & 0xFF00) | bits;
    }
}

// How many bytes a literal entry holds: one, or two for a pair.
inline unsigned literals_in(std::uint32_t entry)
{
    return 1 + ((entry & pair_flag) >> 30);
}

// Writes a literal entry's one or two bytes (always two stores) and returns
// how many.
inline unsigned put_literals(std::uint8_t* out, std::uint32_t entry)
{
    out[0] = std::uint8_t(entry >> 16);
    out[1] = std::uint8_t(entry >> 8);
    return literals_in(entry);
}

std::uint64_t load_le64(std::uint8_t const* p)
{
    std::uint64_t value;
    std::memcpy(&value, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    value = __builtin_bswap64(value);
#endif
    return value;
}

// The bit buffer: count valid bits, first bit lowest, taken from the bytes
// before in. Bits above count may hold the next byte's bits; they are the
// stream's own, so a refill that ORs them in again changes nothing.
struct Bits {
    std::uint64_t buffer;
    unsigned count;
    std::uint8_t const* in;
    std::uint8_t const* in_end;
};

// At least 56 bits from 8 bytes of the current piece, which must have them.
inline void refill_fast(Bits& b)
{
    b.buffer |= load_le64(b.in) << b.count;
    b.in += (63 - b.count) >> 3;
    b.count |= 56;
}

inline void drop(Bits& b, unsigned n)
{
    b.buffer >>= n;
    b.count -= n;
}

inline std::uint64_t low_mask(unsigned bits)
{
    return (std::uint64_t(1) << bits) - 1;
}

// The entry for the next codeword; a subtable's root bits are dropped here.
inline std::uint32_t lookup(std::uint32_t const* table, unsigned root, Bits& b)
{
    std::uint32_t entry = table[b.buffer & ((1u << root) - 1)];
    if ((entry & (literal_flag | subtable_flag)) == subtable_flag) {
        drop(b, root);
        entry = table[value_of(entry) + (b.buffer & low_mask(code_bits_of(entry)))];
    }
    return entry;
}

// The entry's value plus its extra bits, from the bit buffer as it was
// before the entry's bits were dropped.
inline std::uint32_t with_extra(std::uint32_t entry, std::uint64_t saved)
{
    return value_of(entry) + std::uint32_t((saved & low_mask(drop_of(entry))) >> code_bits_of(entry));
}

// Drops the entry's codeword and extra bits; returns its value plus the
// extra bits.
inline std::uint32_t take(std::uint32_t entry, Bits& b)
{
    std::uint64_t const saved = b.buffer;
    drop(b, drop_of(entry));
    return with_extra(entry, saved);
}

// Copies a match of length bytes from distance back, writing up to 31 bytes
// past its end. Most matches are short: the first 32 bytes are copied
// without a loop.
inline void copy_match(std::uint8_t* out, std::size_t distance, std::size_t length)
{
    std::uint8_t* const end = out + length;
    std::uint8_t const* from = out - distance;
    if (distance >= 16) {
        // Each 16 bytes read lie before those written, or were written by
        // the store before.
        do {
            std::memcpy(out, from, 16);
            std::memcpy(out + 16, from + 16, 16);
            out += 32;
            from += 32;
        } while (out < end);
    } else if (distance >= 8) {
        do {
            std::memcpy(out, from, 8);
            std::memcpy(out + 8, from + 8, 8);
            std::memcpy(out + 16, from + 16, 8);
            std::memcpy(out + 24, from + 24, 8);
            out += 32;
            from += 32;
        } while (out < end);
    } else if (distance == 1 || distance == 2 || distance == 4) {
        // Runs of one pixel: its bytes repeated across a word.
        std::uint64_t run;
        if (distance == 1) {
            run = *from * 0x0101010101010101ull;
        } else if (distance == 2) {
            std::uint16_t pair;
            std::memcpy(&pair, from, 2);
            run = pair * 0x0001000100010001ull;
        } else {
            std::uint32_t quad;
            std::memcpy(&quad, from, 4);
            run = quad * 0x0000000100000001ull;
        }
        do {
            std::memcpy(out, &run, 8);
            std::memcpy(out + 8, &run, 8);
            std::memcpy(out + 16, &run, 8);
            std::memcpy(out + 24, &run, 8);
            out += 32;
        } while (out < end);
    } else {
        // Eight bytes one at a time; after them, the pattern repeats from the
        // smallest multiple of the distance that is eight or more back.
        for (int i = 0; i < 8; ++i)
            out[i] = from[i];
        std::size_t const step = (8 + distance - 1) / distance * distance;
        for (out += 8; out < end; out += 8)
            std::memcpy(out, out - step, 8);
    }
}

// The farthest back a match may reach.
constexpr std::size_t max_distance = 32768;

// Two refills of up to 8 bytes each; three lookups of one or two literals
// (with one byte written past them), or two and a match with its overshoot.
constexpr std::ptrdiff_t fast_input = 16;
constexpr std::ptrdiff_t fast_output = 4 + 258 + 32;

// Inflates into out whole, or, given a sink, through out as a window: when
// the window is full, its bytes go to the sink and the last 32 KiB of them
// stay, as the history that matches reach back into.
class StrictInflater {
public:
    StrictInflater(std::span<std::span<std::uint8_t const> const> pieces, std::span<std::uint8_t> out, std::uint64_t size,
        InflateSink const* sink, PieceDone const* piece_done)
        : m_pieces(pieces)
        , m_begin(out.data())
        , m_out(out.data())
        , m_end(out.data() + std::min<std::uint64_t>(out.size(), size))
        , m_window_end(out.data() + out.size())
        , m_size(size)
        , m_sink(sink)
        , m_piece_done(piece_done)
    {
    }

    bool run();

private:
    bool input_left(Bits& b);
    bool can_grow() const { return m_sink && m_base + std::uint64_t(m_end - m_begin) < m_size; }
    std::uint64_t left() const { return m_size - m_base - std::uint64_t(m_out - m_begin); }
    bool hand_over();
    bool slide();
    Bits refill(Bits b);
    bool ensure(Bits& b, unsigned n);
    bool stored_block(Bits& b);
    bool build_tables(std::uint8_t const* lengths, unsigned litlen_count, unsigned distance_count);
    bool dynamic_tables(Bits& b);
    bool fixed_tables();
    bool decode_block(Bits& b);

    std::span<std::span<std::uint8_t const> const> m_pieces;
    std::size_t m_next_piece { 0 };
    std::uint8_t* m_begin;
    std::uint8_t* m_out;
    std::uint8_t* m_end;
    std::uint8_t* m_window_end;
    std::uint64_t m_size;
    InflateSink const* m_sink;
    PieceDone const* m_piece_done;
    // Streaming: bytes of the stream before m_begin, where the bytes not yet
    // handed over start, and the checksum of those handed over.
    std::uint64_t m_base { 0 };
    std::uint8_t* m_handed { m_begin };
    std::uint32_t m_adler { 1 };
    bool m_fixed_loaded { false };
    std::array<std::uint32_t, litlen_enough> m_litlen;
    std::array<std::uint32_t, distance_enough> m_distance;
};

// Moves on to the next piece with bytes when the current one is used up;
// false when no piece has any left.
bool StrictInflater::input_left(Bits& b)
{
    while (b.in == b.in_end) {
        if (m_next_piece == m_pieces.size())
            return false;
        if (m_piece_done && m_next_piece > 0)
            (*m_piece_done)(m_pieces[m_next_piece - 1]);
        auto const piece = m_pieces[m_next_piece++];
        b.in = piece.data();
        b.in_end = piece.data() + piece.size();
    }
    return true;
}

// Tops the bit buffer up to more than 48 bits, or as far as the stream goes,
// across the ends of pieces; never past 63, which a fast refill needs.
[[gnu::noinline]] Bits StrictInflater::refill(Bits b)
{
    if (b.in_end - b.in >= 8) {
        refill_fast(b);
        return b;
    }
    b.buffer &= b.count ? ~std::uint64_t(0) >> (64 - b.count) : 0;
    while (b.count <= 48) {
        if (!input_left(b))
            return b;
        b.buffer |= std::uint64_t(*b.in++) << b.count;
        b.count += 8;
    }
    return b;
}

// At least n (at most 49) bits, or false where the stream ends first. A
// valid stream always has its 32-bit checksum after any codeword, so asking
// for up to 32 bits never refuses one.
inline bool StrictInflater::ensure(Bits& b, unsigned n)
{
    if (b.count < n)
        b = refill(b);
    return b.count >= n;
}

bool StrictInflater::run()
{
    Bits b { 0, 0, nullptr, nullptr };
    // The zlib header: deflate, a window of at most 32 KiB, no preset
    // dictionary, and the check that makes it a multiple of 31.
    if (!ensure(b, 16))
        return false;
    unsigned const method = b.buffer & 0xFF;
    unsigned const flags = b.buffer >> 8 & 0xFF;
    drop(b, 16);
    if ((method << 8 | flags) % 31 != 0 || (method & 0x0F) != 8 || (method >> 4) > 7 || (flags & 0x20) != 0)
        return false;

    bool last;
    do {
        if (!ensure(b, 3))
            return false;
        last = b.buffer & 1;
        unsigned const type = b.buffer >> 1 & 3;
        drop(b, 3);
        bool const ok = type == 0 ? stored_block(b)
            : type == 1           ? fixed_tables() && decode_block(b)
            : type == 2           ? dynamic_tables(b) && decode_block(b)
                                  : false;
        if (!ok)
            return false;
    } while (!last);

    // The Adler-32 of the data, most significant byte first, from the next
    // byte boundary.
    drop(b, b.count & 7);
    if (!ensure(b, 32) || left() != 0)
        return false;
    auto const expected = std::uint32_t(__builtin_bswap32(std::uint32_t(b.buffer)));
    if (m_sink)
        return hand_over() && m_adler == expected;
    return adler32_update(1, { m_begin, m_out }) == expected;
}

// Streaming: the bytes since the last handing over go to the sink.
bool StrictInflater::hand_over()
{
    std::span<std::uint8_t const> const bytes(m_handed, m_out);
    m_adler = adler32_update(m_adler, bytes);
    m_handed = m_out;
    return (*m_sink)(bytes);
}

// Streaming, with the window full: hands its bytes over and keeps the last
// 32 KiB as history at its start, to go on after them.
[[gnu::noinline]] bool StrictInflater::slide()
{
    if (!can_grow() || !hand_over())
        return false;
    std::size_t const keep = std::min(std::size_t(m_out - m_begin), max_distance);
    std::uint8_t* const from = m_out - keep;
    m_base += std::uint64_t(from - m_begin);
    std::memmove(m_begin, from, keep);
    m_out = m_handed = m_begin + keep;
    m_end = m_begin + std::min<std::uint64_t>(std::uint64_t(m_window_end - m_begin), m_size - m_base);
    return true;
}

bool StrictInflater::stored_block(Bits& b)
{
    drop(b, b.count & 7);
    if (!ensure(b, 32))
        return false;
    std::size_t length = b.buffer & 0xFFFF;
    std::size_t const complement = b.buffer >> 16 & 0xFFFF;
    drop(b, 32);
    if (length != (~complement & 0xFFFF) || length > left())
        return false;
    // Whole bytes still in the buffer come first, then the pieces. Only a
    // window fills before the length is reached.
    for (; length > 0 && b.count >= 8; --length) {
        if (m_out == m_end && !slide())
            return false;
        *m_out++ = std::uint8_t(b.buffer);
        drop(b, 8);
    }
    if (length == 0)
        return true;
    b.buffer = 0;
    while (length > 0) {
        if (!input_left(b) || (m_out == m_end && !slide()))
            return false;
        std::size_t const n = std::min({ length, std::size_t(b.in_end - b.in), std::size_t(m_end - m_out) });
        std::memcpy(m_out, b.in, n);
        m_out += n;
        b.in += n;
        length -= n;
    }
    return true;
}

// The block's decoding tables from its codeword lengths: literal/length
// codes first, distance codes after them.
bool StrictInflater::build_tables(std::uint8_t const* lengths, unsigned litlen_count, unsigned distance_count)
{
    if (!build_table(lengths, litlen_count, litlen_templates.data(), litlen_bits, m_litlen.data(), litlen_enough, CodeKind::Litlen))
        return false;
    pair_literals(m_litlen.data());
    return build_table(lengths + litlen_count, distance_count, distance_templates.data(), distance_bits, m_distance.data(),
        distance_enough, CodeKind::Distance);
}

bool StrictInflater::fixed_tables()
{
    if (m_fixed_loaded)
        return true;
    std::array<std::uint8_t, litlen_symbols + distance_symbols> lengths;
    std::fill_n(lengths.begin(), 144, 8);
    std::fill_n(lengths.begin() + 144, 112, 9);
    std::fill_n(lengths.begin() + 256, 24, 7);
    std::fill_n(lengths.begin() + 280, 8, 8);
    std::fill_n(lengths.begin() + litlen_symbols, distance_symbols, 5);
    m_fixed_loaded = build_tables(lengths.data(), litlen_symbols, distance_symbols);
    return m_fixed_loaded;
}

// Reads a dynamic block's code lengths, refusing what zlib refuses: more
// than 286 literal/length or 30 distance codes, a bad code-length code, a
// repeat with nothing before it or running past the end, no end-of-block
// code, a bad literal/length or distance code.
bool StrictInflater::dynamic_tables(Bits& b)
{
    m_fixed_loaded = false;
    if (!ensure(b, 14))
        return false;
    unsigned const litlen_count = 257 + (b.buffer & 31);
    unsigned const distance_count = 1 + (b.buffer >> 5 & 31);
    unsigned const precode_count = 4 + (b.buffer >> 10 & 15);
    drop(b, 14);
    if (litlen_count > 286 || distance_count > 30)
        return false;

    std::array<std::uint8_t, precode_symbols> precode_lengths {};
    for (unsigned i = 0; i < precode_count; ++i) {
        if (!ensure(b, 3))
            return false;
        precode_lengths[precode_order[i]] = b.buffer & 7;
        drop(b, 3);
    }
    std::array<std::uint32_t, 1u << precode_bits> precode;
    if (!build_table(precode_lengths.data(), precode_symbols, precode_templates.data(), precode_bits, precode.data(), precode.size(),
            CodeKind::Precode))
        return false;

    std::array<std::uint8_t, litlen_symbols + distance_symbols> lengths {};
    unsigned const total = litlen_count + distance_count;
    for (unsigned i = 0; i < total;) {
        // A codeword of up to 7 bits and up to 7 extra bits.
        if (!ensure(b, 14))
            return false;
        std::uint32_t const entry = precode[b.buffer & ((1u << precode_bits) - 1)];
        drop(b, drop_of(entry));
        unsigned const symbol = value_of(entry);
        if (symbol < 16) {
            lengths[i++] = std::uint8_t(symbol);
            continue;
        }
        std::uint8_t value = 0;
        unsigned repeat;
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + (b.buffer & 3);
            drop(b, 2);
        } else if (symbol == 17) {
            repeat = 3 + (b.buffer & 7);
            drop(b, 3);
        } else {
            repeat = 11 + (b.buffer & 127);
            drop(b, 7);
        }
        if (repeat > total - i)
            return false;
        std::fill_n(lengths.begin() + i, repeat, value);
        i += repeat;
    }
    if (lengths[end_of_block] == 0)
        return false;
    return build_tables(lengths.data(), litlen_count, distance_count);
}

// Decodes one Huffman block up to its end-of-block code. While the piece
// holds enough input and the output enough room, whole steps run without
// checks; the rest of the way each step checks what it needs. Built twice
// on x86-64, the copy for processors with BMI2 shifting by any count in one
// step, chosen when the program loads (where executables can choose: ELF's
// indirect functions; Windows executables have no such thing).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__)
[[gnu::target_clones("bmi2", "default")]]
#endif
bool StrictInflater::decode_block(Bits& bits)
{
    Bits b = bits;  // a local copy, kept in registers
    std::uint8_t* out = m_out;
    std::uint8_t* const begin = m_begin;
    std::uint8_t* end = m_end;
    std::uint32_t const* const litlen = m_litlen.data();
    std::uint32_t const* const distances = m_distance.data();
    bool ok = false;
    bool finished = false;
    for (;;) {
        std::uint32_t entry;
        std::uint32_t length;
        if (b.in_end - b.in >= fast_input && end - out >= fast_output) {
            // Each step starts with its first entry already loaded, which
            // the refill does not change: it only adds bits above those the
            // entry was looked up with. Each codeword's bits are dropped as
            // soon as its entry is loaded, before looking at what it is. 56
            // bits hold up to three literals, or two and a length with its
            // extra bits; at least 11 are left after either.
            refill_fast(b);
            entry = litlen[b.buffer & litlen_mask];
            auto next_step = [&] {
                entry = litlen[b.buffer & litlen_mask];
                if (b.in_end - b.in < fast_input || end - out < fast_output)
                    return false;
                refill_fast(b);
                return true;
            };
            do {
                std::uint64_t saved = b.buffer;
                drop(b, drop_of(entry));
                if (entry & literal_flag) {
                    out += put_literals(out, entry);
                    saved = b.buffer;
                    entry = litlen[b.buffer & litlen_mask];
                    drop(b, drop_of(entry));
                    if (entry & literal_flag) {
                        out += put_literals(out, entry);
                        saved = b.buffer;
                        entry = litlen[b.buffer & litlen_mask];
                        drop(b, drop_of(entry));
                        if (entry & literal_flag) {
                            out += put_literals(out, entry);
                            continue;
                        }
                    }
                }
                if (entry & subtable_flag) {
                    saved = b.buffer;
                    entry = litlen[value_of(entry) + (b.buffer & low_mask(code_bits_of(entry)))];
                    drop(b, drop_of(entry));
                    if (entry & literal_flag) {
                        *out++ = std::uint8_t(entry >> 16);
                        continue;
                    }
                }
                if (entry & exceptional_flag) {
                    ok = (entry & end_of_block_flag) != 0;
                    finished = true;
                    break;
                }
                length = with_extra(entry, saved);
                refill_fast(b);
                saved = b.buffer;
                entry = distances[b.buffer & distance_mask];
                drop(b, drop_of(entry));
                if (entry & subtable_flag) {
                    saved = b.buffer;
                    entry = distances[value_of(entry) + (b.buffer & low_mask(code_bits_of(entry)))];
                    drop(b, drop_of(entry));
                }
                std::uint32_t const distance = with_extra(entry, saved);
                if ((entry & exceptional_flag) || distance > std::size_t(out - begin)) {
                    finished = true;
                    break;
                }
                copy_match(out, distance, length);
                out += length;
            } while (next_step());
            if (finished)
                break;
            continue;
        }
        if (end - out < fast_output && can_grow()) {
            m_out = out;
            if (!slide())
                break;
            out = m_out;
            end = m_end;
            continue;
        }

        if (!ensure(b, 20))
            break;
        entry = lookup(litlen, litlen_bits, b);
        if (entry & literal_flag) {
            // Both bytes of a pair are the stream's: with no room for them,
            // it inflates to more than it may.
            unsigned const count = literals_in(entry);
            if (end - out < count)
                break;
            drop(b, drop_of(entry));
            out[0] = std::uint8_t(entry >> 16);
            if (count == 2)
                out[1] = std::uint8_t(entry >> 8);
            out += count;
            continue;
        }
        std::uint32_t const value = take(entry, b);
        if (entry & exceptional_flag) {
            ok = (entry & end_of_block_flag) != 0;
            break;
        }
        length = value;
        if (!ensure(b, 28))
            break;
        entry = lookup(distances, distance_bits, b);
        std::uint32_t const distance = take(entry, b);
        if ((entry & exceptional_flag) || distance > std::size_t(out - begin) || length > std::size_t(end - out))
            break;
        for (std::uint8_t const* from = out - distance; length > 0; --length)
            *out++ = *from++;
    }
    bits = b;
    m_out = out;
    return ok;
}

} // namespace

bool inflate_exact(std::span<std::span<std::uint8_t const> const> pieces, std::span<std::uint8_t> out, PieceDone const* piece_done)
{
    return StrictInflater(pieces, out, out.size(), nullptr, piece_done).run();
}

bool inflate_streaming(std::span<std::span<std::uint8_t const> const> pieces, std::uint64_t size, std::span<std::uint8_t> window,
    InflateSink const& sink, PieceDone const* piece_done)
{
    if (window.size() < min_window)
        return false;
    return StrictInflater(pieces, window, size, &sink, piece_done).run();
}

} // namespace imaging::detail
