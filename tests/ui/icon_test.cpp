// Icons: reading a group, choosing the best image, decoding PNG and bitmap
// images, and what the window system gets, on the program's own MAINICON and
// on small groups built here.

#include "imaging/png_decoder.h"
#include "tests/support/resources.h"
#include "tools/icon_artwork.h"
#include "ui/icon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, whatever the host's byte order: 0x1234 is appended as 34 12. Bits above the
// sixteenth are dropped by the casts.
void put16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The low half goes first, so the four bytes come out lowest first: 40 becomes 28 00 00 00 in hex.
void put32(Bytes& out, std::uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

struct GroupEntry {
    int width;  // 256 is stored as 0
    int height;
    int bit_count;
    int id;
};

// Count and type are parameters of their own so that a test can state a count the entries do not
// match, or a type other than 1. The header takes 6 bytes and each entry 14, so two entries make
// 34 bytes; the tests that cut a group short rely on these lengths.
Bytes make_group(std::vector<GroupEntry> const& entries, unsigned count, unsigned type = 1)
{
    Bytes out;
    put16(out, 0);
    put16(out, type);
    put16(out, count);
    for (auto const& entry : entries) {
        out.push_back(static_cast<std::uint8_t>(entry.width));
        out.push_back(static_cast<std::uint8_t>(entry.height));
        out.push_back(0);  // colour count
        out.push_back(0);  // reserved
        put16(out, 1);     // planes
        put16(out, static_cast<unsigned>(entry.bit_count));
        put32(out, 0);  // byte count, not relied on
        put16(out, static_cast<unsigned>(entry.id));
    }
    return out;
}

// The well-formed case: the stated count is the number of entries given, and the type is 1.
Bytes make_group(std::vector<GroupEntry> const& entries)
{
    return make_group(entries, static_cast<unsigned>(entries.size()));
}

// A 32-bit icon bitmap from 0xAARRGGBB pixels and mask bits, both top row
// first.
Bytes make_bitmap(int width, int height, std::vector<std::uint32_t> const& argb, std::vector<bool> const& mask)
{
    Bytes out;
    // The 40-byte header. Its offsets matter to MalformedImagesGiveNothing, which overwrites
    // fields by position: size at 0, width at 4, height at 8, planes at 12, bits a pixel at 14,
    // compression at 16.
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width));
    // An icon bitmap's header counts the colour rows and the mask rows together, so a 16-pixel
    // image states 32.
    put32(out, static_cast<std::uint32_t>(2 * height));
    put16(out, 1);
    put16(out, 32);
    for (int i = 0; i < 6; ++i)
        put32(out, 0);
    // The caller gives the top row first but the format stores the bottom one first, so the rows
    // are walked backwards. y has to be signed for the loop to end after row 0.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
            put32(out, argb[y * width + x]);
    // A mask row has one bit a pixel, padded to whole 32-bit words: 16 pixels take 4 bytes, 33
    // take 8. The colour rows need no padding, as each pixel is a full word already.
    std::size_t const stride = (width + 31) / 32 * 4;
    for (int y = height - 1; y >= 0; --y) {
        Bytes row(stride, 0);
        // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1. Padding
        // bits stay zero.
        for (int x = 0; x < width; ++x)
            if (mask[y * width + x])
                row[x / 8] |= 0x80 >> (x % 8);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// A plain opaque square bitmap of one colour.
Bytes solid_bitmap(int size, std::uint32_t argb = 0xff336699)
{
    // The mask is all false. With the default colour the alpha is 0xff throughout, so such an
    // image is opaque by its alpha alone.
    return make_bitmap(size, size, std::vector<std::uint32_t>(size * size, argb), std::vector<bool>(size * size));
}

// Icon resources by identifier, for read_icon_group.
struct Images {
    // Tests may read the stored vectors' addresses to check that an entry refers to these very
    // bytes.
    std::map<int, Bytes> by_id;
    // The returned function keeps a pointer to this object and hands out views of the vectors in
    // by_id. The object must therefore outlive the function and whatever still holds such a view,
    // and the vectors must not be changed or removed meanwhile.
    IconImageFinder finder() const
    {
        return [this](int id) -> std::optional<std::span<std::uint8_t const>> {
            auto found = by_id.find(id);
            // An unknown id is an ordinary answer, not an error; read_icon_group then leaves the
            // entry out.
            if (found == by_id.end())
                return std::nullopt;
            return std::span<std::uint8_t const>(found->second);
        };
    }
};

// Widths only, in the order given, so that one comparison checks both the choice of images and
// their order.
std::vector<int> sizes_of(std::vector<platform::IconImage> const& images)
{
    std::vector<int> sizes;
    for (auto const& image : images)
        sizes.push_back(image.width);
    return sizes;
}

// ---------------------------------------------------------------------------
// The best image.

struct BestCase {
    char const* what;
    std::vector<IconEntry> entries;
    int width;
    int height;
    int screen_depth;
    // An index into entries, or nothing when there is no entry to choose.
    std::optional<std::size_t> expected;
};

// Each criterion counts only when the ones before it tie. Asked for 32 x 32, the entries 16 x 32
// and 31 x 16 are 16 and 1 away in width, so the second wins although the first has the exact
// height. Distance has no direction: widths 40 and 24 are both 8 away from 32, and depths 16 and
// 32 are both 8 away from 24, so the earlier entry is taken.
TEST(BestIconImage, FollowsWidthThenHeightThenDepthThenOrder)
{
    std::vector<IconEntry> const program_icon { { 256, 256, 32, {} }, { 128, 128, 32, {} }, { 64, 64, 32, {} },
        { 48, 48, 32, {} }, { 32, 32, 32, {} }, { 16, 16, 32, {} } };
    BestCase const cases[] = {
        { "small of the program's icon", program_icon, 16, 16, 24, 5 },
        { "big of the program's icon", program_icon, 32, 32, 24, 4 },
        { "closest width wins over an exact height", { { 16, 32, 32, {} }, { 31, 16, 32, {} } }, 32, 32, 24, 1 },
        { "width tie: closest height", { { 32, 48, 32, {} }, { 32, 16, 32, {} }, { 32, 33, 32, {} } }, 32, 32, 24, 2 },
        { "width and height tie: depth closest to the screen's",
            { { 32, 32, 8, {} }, { 32, 32, 32, {} }, { 32, 32, 24, {} } }, 32, 32, 24, 2 },
        { "the same at a 32-bit screen", { { 32, 32, 8, {} }, { 32, 32, 32, {} }, { 32, 32, 24, {} } }, 32, 32, 32, 1 },
        { "full tie: the first", { { 32, 32, 32, {} }, { 32, 32, 32, {} } }, 32, 32, 24, 0 },
        { "as far below as above: the first", { { 40, 40, 32, {} }, { 24, 24, 32, {} } }, 32, 32, 24, 0 },
        { "depth tie on either side: the first", { { 20, 20, 16, {} }, { 20, 20, 32, {} } }, 16, 16, 24, 0 },
        { "nothing to choose from", {}, 16, 16, 24, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(best_icon_image(c.entries, c.width, c.height, c.screen_depth), c.expected);
    }
}

// ---------------------------------------------------------------------------
// The program's own icon.

std::uint32_t rgba_to_argb(imaging::Picture const& picture, int x, int y)
{
    // Alpha is made an unsigned 32-bit value before the shift because it lands in the top byte,
    // where a signed int has its sign bit. The other channels end up below that bit.
    return std::uint32_t(picture.channel8(x, y, 3)) << 24 | picture.channel8(x, y, 0) << 16
        | picture.channel8(x, y, 1) << 8 | picture.channel8(x, y, 2);
}

// The design as the generator draws it, as 0xAARRGGBB. (Drawing the largest
// size takes seconds; the bitmaps are compared with it.)
std::vector<std::uint32_t> artwork_argb(int size)
{
    // Four values a pixel, in the order red, green, blue, alpha; the loop reorders them so that
    // the result compares directly with a decoded image.
    auto const rgba = tools::draw_icon(size);
    std::vector<std::uint32_t> argb;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        argb.push_back(std::uint32_t(rgba[i + 3]) << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]);
    return argb;
}

// The drawing goes through the maths library (sin, cos, hypot), whose last
// bits differ from one C library to another: the icon was drawn with glibc's,
// and elsewhere a channel may round to its neighbour.
#ifdef __GLIBC__
constexpr int s_drawing_tolerance = 0;
#else
constexpr int s_drawing_tolerance = 1;
#endif

// Whether the pixels are the drawing's, each channel within the tolerance.
testing::AssertionResult is_the_drawing(std::vector<std::uint32_t> const& argb, int size)
{
    auto const drawn = artwork_argb(size);
    // Checked first, because the loop below indexes both vectors by the same i.
    if (argb.size() != drawn.size())
        return testing::AssertionFailure() << argb.size() << " pixels instead of " << drawn.size();
    for (std::size_t i = 0; i < argb.size(); ++i) {
        // The channels are compared one by one, as a difference between whole pixels would say
        // nothing about a single channel. The subtraction is done in int so that it can go below
        // zero: 0x7f against 0x80 gives -1, which a tolerance of 1 accepts.
        for (int shift = 0; shift < 32; shift += 8) {
            int const difference = int(argb[i] >> shift & 0xFF) - int(drawn[i] >> shift & 0xFF);
            if (std::abs(difference) > s_drawing_tolerance)
                return testing::AssertionFailure() << "pixel " << i << " is " << std::hex << argb[i] << " instead of "
                                                   << drawn[i];
        }
    }
    return testing::AssertionSuccess();
}

// Ties three things together by position: entry i of the group, the i-th size the generator lists,
// and the icon resource numbered i + 1. A change in the order of one of them has to be made in the
// others too.
TEST(ProgramIcon, GroupGivesSixImagesOfTheirStatedSizes)
{
    TIcon icon;
    icon.load_from_resource_name("MAINICON");
    // An assertion that stops the test, since the loop uses the same index for icon_sizes.
    ASSERT_EQ(icon.entries().size(), std::size(tools::icon_sizes));
    for (std::size_t i = 0; i < icon.entries().size(); ++i) {
        int const size = tools::icon_sizes[i];
        SCOPED_TRACE(std::to_string(size) + " pixels");
        auto const& entry = icon.entries()[i];
        EXPECT_EQ(entry.width, size);
        EXPECT_EQ(entry.height, size);
        EXPECT_EQ(entry.bit_count, 32);
        auto const resource = platform::find_resource(platform::ResourceType::Icon, static_cast<int>(i) + 1);
        ASSERT_TRUE(resource);
        // Comparing addresses rather than contents shows that the entry refers to the resource's
        // own bytes and holds no copy.
        EXPECT_EQ(entry.data.data(), resource->data());

        auto const image = icon.image(i);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, size);
        ASSERT_EQ(image->height, size);
        // Transparent corners, opaque centre, then every pixel as drawn.
        EXPECT_EQ(image->argb.front() >> 24, 0u);
        EXPECT_EQ(image->argb.back() >> 24, 0u);
        // The pixel in the middle: for size 16 that is 8 * 16 + 8 = 136.
        EXPECT_EQ(image->argb[size / 2 * size + size / 2] >> 24, 0xffu);
        if (size == 256) {
            // PNG: the same pixels as decoding the file directly.
            auto const picture = imaging::decode_png(entry.data);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    ASSERT_EQ(image->argb[y * size + x], rgba_to_argb(picture, x, y)) << x << "," << y;
        } else {
            EXPECT_TRUE(is_the_drawing(image->argb, size));
        }
    }
}

// The group lists 256, 128, 64, 48, 32, 16. The 16 and the 32 are moved to the front as the small
// and the big image, the 256 is over the limit of 128, and the others follow in group order.
TEST(ProgramIcon, WindowGetsSmallAndBigFirstAndNotTheLargest)
{
    TIcon icon;
    icon.load_from_resource_name("mainicon");  // resource names ignore case
    auto const images = icon.window_images(24, 128);
    EXPECT_EQ(sizes_of(images), (std::vector<int> { 16, 32, 128, 64, 48 }));
    ASSERT_GE(images.size(), 2u);
    EXPECT_TRUE(is_the_drawing(images[0].argb, 16));
    EXPECT_TRUE(is_the_drawing(images[1].argb, 32));
}

// The inner block ends the empty table's life right after the load, so the checks below look only
// at what the icon itself kept.
TEST(ProgramIcon, NoGroupGivesNoIcon)
{
    TIcon icon;
    {
        test_support::ResourceTable const none;
        icon.load_from_resource_name("MAINICON");
    }
    EXPECT_TRUE(icon.empty());
    EXPECT_TRUE(icon.window_images(24, 256).empty());
}

// ---------------------------------------------------------------------------
// Reading groups.

TEST(IconGroup, PairsEntriesWithTheirImages)
{
    Images images;
    // The ids run against the order of the entries below, so pairing by position or by sorted id
    // would give the wrong image.
    images.by_id = { { 7, solid_bitmap(16) }, { 3, solid_bitmap(32) } };
    auto const entries = read_icon_group(make_group({ { 16, 16, 32, 7 }, { 32, 32, 24, 3 }, { 0, 0, 32, 9 } }),
        images.finder());
    ASSERT_EQ(entries.size(), 2u) << "the entry of the missing id 9 is left out";
    EXPECT_EQ(entries[0].width, 16);
    EXPECT_EQ(entries[0].data.data(), images.by_id[7].data());
    EXPECT_EQ(entries[1].width, 32);
    // The group states 24 although the bitmap behind id 3 has 32 bits a pixel: the entry repeats
    // what the group says, and reading does not look into the image.
    EXPECT_EQ(entries[1].bit_count, 24);
    EXPECT_EQ(entries[1].data.data(), images.by_id[3].data());
}

// A bad header gives no entries at all, while a group that ends too early still gives the entries
// that are complete. Without its last byte the 34-byte group holds the header, one entry and 13 of
// the second entry's 14 bytes, so one entry remains. A stated count of 40 is likewise bounded by
// the data, and a count of zero hides the entry that follows.
TEST(IconGroup, MalformedGroupsGiveWhatIsWhole)
{
    Images images;
    images.by_id = { { 1, solid_bitmap(16) }, { 2, solid_bitmap(32) } };
    Bytes const good = make_group({ { 16, 16, 32, 1 }, { 32, 32, 32, 2 } });
    Bytes reserved = good;
    reserved[0] = 1;
    struct Case {
        char const* what;
        Bytes group;
        std::size_t entries;
    };
    Case const cases[] = {
        { "empty", {}, 0 },
        { "header cut short", Bytes(good.begin(), good.begin() + 5), 0 },
        { "reserved not zero", reserved, 0 },
        { "a cursor group", make_group({ { 16, 16, 32, 1 } }, 1, 2), 0 },
        { "count larger than the data", make_group({ { 16, 16, 32, 1 }, { 32, 32, 32, 2 } }, 40), 2 },
        { "second entry cut short", Bytes(good.begin(), good.end() - 1), 1 },
        { "count zero", make_group({ { 16, 16, 32, 1 } }, 0), 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read_icon_group(c.group, images.finder()).size(), c.entries);
    }
}

// ---------------------------------------------------------------------------
// Decoding images.

TEST(IconImage, BitmapRowsAreBottomFirstAndAlphaIsStraight)
{
    // 3 x 2: each pixel its own colour and alpha; the mask is ignored while
    // any alpha is set.
    std::vector<std::uint32_t> const argb { 0x80102030, 0x00405060, 0xff708090, 0x01a0b0c0, 0x7fd0e0f0, 0x00000000 };
    // A full mask would make the whole image transparent if it were used. The pixel 0x00405060
    // also has to keep its colour in spite of zero alpha, and 0x80102030 must come back without
    // its colours being scaled by the alpha.
    auto const image = decode_icon_image(make_bitmap(3, 2, argb, { true, true, true, true, true, true }));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->argb, argb);
}

TEST(IconImage, BitmapWithoutAlphaTakesTransparencyFromTheMask)
{
    // 33 pixels wide, so that a mask row takes two 32-bit words.
    int const width = 33, height = 2;
    std::vector<std::uint32_t> argb(width * height);
    std::vector<bool> mask(width * height);
    // The colours stay within 0x00070e15, so no pixel sets an alpha bit and the decoder has to
    // turn to the mask.
    for (int i = 0; i < width * height; ++i) {
        argb[i] = 0x00010203u * static_cast<std::uint32_t>(i % 7 + 1);
        mask[i] = i % 3 == 0 || i == width;  // the first pixel of the second row too
    }
    auto const image = decode_icon_image(make_bitmap(width, height, argb, mask));
    ASSERT_TRUE(image);
    for (int i = 0; i < width * height; ++i) {
        SCOPED_TRACE(i);
        // A masked pixel loses its colour as well and becomes plain 0; an unmasked one becomes
        // opaque. Pixel 0 goes from 0x00010203 to 0, pixel 1 from 0x00020406 to 0xff020406.
        EXPECT_EQ(image->argb[i], mask[i] ? 0u : 0xff000000 | argb[i]);
    }
}

// Every bitmap case departs from one good image in a single respect. That image has 1128 bytes: 40
// of header, 1024 of colour and 64 of mask, so the cuts fall one byte before the end of a part.
TEST(IconImage, MalformedImagesGiveNothing)
{
    Bytes const good = solid_bitmap(16);
    // Without this the cases below could all pass because the starting image itself was refused.
    ASSERT_TRUE(decode_icon_image(good));
    // Returns a copy of the good image with the 32-bit field at that offset replaced, low byte
    // first; good itself stays as it is for the next case.
    auto with = [&](std::size_t at, std::uint32_t value) {
        Bytes bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return bytes;
    };
    auto with16 = [&](std::size_t at, unsigned value) {
        Bytes bytes = good;
        bytes[at] = static_cast<std::uint8_t>(value);
        bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
        return bytes;
    };
    // Loaded inside a function called on the spot, so that the icon can be const. It stays in
    // scope for the rest of the test, as png below is taken from its first entry, the 256-pixel
    // PNG.
    TIcon const program_icon = [] {
        TIcon icon;
        icon.load_from_resource_name("MAINICON");
        return icon;
    }();
    auto const png = program_icon.entries()[0].data;
    struct Case {
        char const* what;
        Bytes data;
    };
    // The huge sizes guard the size arithmetic: 0x7fffffff pixels of 4 bytes do not fit in 32
    // bits, so a wrapped product could look smaller than the data. The height of 0x7ffffffe is
    // even, so halving it leaves no remainder to refuse it by.
    Case const cases[] = {
        { "nothing", {} },
        { "header cut short", Bytes(good.begin(), good.begin() + 39) },
        { "12-byte header", with(0, 12) },
        { "124-byte header", with(0, 124) },
        { "width zero", with(4, 0) },
        { "negative width", with(4, 0xfffffff0) },
        { "height zero", with(8, 0) },
        { "top row first", with(8, static_cast<std::uint32_t>(-32)) },
        { "two planes", with16(12, 2) },
        { "24 bits a pixel", with16(14, 24) },
        { "compressed", with(16, 3) },
        { "colour rows cut short", Bytes(good.begin(), good.begin() + 40 + 4 * 16 * 16 - 1) },
        { "mask cut short", Bytes(good.begin(), good.end() - 1) },
        { "huge width", with(4, 0x7fffffff) },
        { "huge height", with(8, 0x7ffffffe) },
        { "PNG cut short", Bytes(png.begin(), png.begin() + png.size() / 2) },
        { "PNG signature alone", Bytes(png.begin(), png.begin() + 8) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decode_icon_image(c.data));
    }
}

// ---------------------------------------------------------------------------
// What the window system gets.

TEST(IconWindowImages, BrokenImagesAreSkippedAndTheChoiceMadeAgain)
{
    Images images;
    Bytes broken = solid_bitmap(16);
    broken[0] = 12;  // wrong header size
    images.by_id = {
        { 1, broken },
        { 2, solid_bitmap(48) },
        { 3, solid_bitmap(8) },   // states 32 x 32 in the group
        { 4, solid_bitmap(24) },
        { 5, solid_bitmap(256) },
    };
    TIcon icon;
    icon.assign(read_icon_group(
        make_group({ { 16, 16, 32, 1 }, { 48, 48, 32, 2 }, { 32, 32, 32, 3 }, { 24, 24, 32, 4 }, { 0, 0, 32, 5 } }),
        images.finder()));
    // Reading the group keeps broken images too; they are found out only when decoded, which is
    // why image() fails for entries that exist.
    ASSERT_EQ(icon.entries().size(), 5u);
    EXPECT_FALSE(icon.image(0));
    EXPECT_FALSE(icon.image(2)) << "size other than the entry's";

    // Small: the 16 is broken, so the 24; big: the 32 is broken, so the 24
    // again, given once; then the rest in group order, up to 128 pixels.
    EXPECT_EQ(sizes_of(icon.window_images(24, 128)), (std::vector<int> { 24, 48 }));
    // The last entry's stored width of 0 stands for 256, so the higher limit lets it in. The big
    // image is again the 24, which is 8 away from 32 while the 48 is 16 away.
    EXPECT_EQ(sizes_of(icon.window_images(24, 256)), (std::vector<int> { 24, 48, 256 }));
}

TEST(IconWindowImages, NothingDecodableGivesNothing)
{
    Images images;
    // The bytes are found, so both entries, which share the id, are kept; but a header size of 0
    // makes neither decodable, and the search for a small and a big image has to end with none.
    images.by_id = { { 1, Bytes(100, 0) } };
    TIcon icon;
    icon.assign(read_icon_group(make_group({ { 16, 16, 32, 1 }, { 32, 32, 32, 1 } }), images.finder()));
    EXPECT_EQ(icon.entries().size(), 2u);
    EXPECT_TRUE(icon.window_images(24, 256).empty());
}

} // namespace
