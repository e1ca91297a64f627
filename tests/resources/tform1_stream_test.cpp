// The layout description TFORM1 as the executable carries it.

#include "platform/platform.h"
#include "tests/resources/layout_printing.h"
#include "tests/support/files.h"
#include "ui/layout_stream.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A missing resource marks the test as failed but still yields an empty span, so a caller that
// indexes the bytes must check the size first.
std::span<std::uint8_t const> tform1()
{
    auto stream = platform::find_resource(platform::ResourceType::RCData, "TFORM1");
    EXPECT_TRUE(stream.has_value());
    return stream.value_or(std::span<std::uint8_t const> {});
}

// Walks the stream byte by byte, independently of the reader, and writes
// what it meets as one line an item: "object CLASS NAME", "NAME TYPE VALUE",
// "end". Binary values show their length only.
class RawWalker {
public:
    explicit RawWalker(std::span<std::uint8_t const> data)
        : m_data(data)
    {
    }

    // Needs at least four bytes, because the signature is read without need(). Call it before
    // position() and last_binary(), which report what the walk left behind.
    std::vector<std::string> walk()
    {
        std::vector<std::string> items;
        EXPECT_EQ(std::string(m_data.begin(), m_data.begin() + 4), "TPF0");
        m_at = 4;
        walk_object(items);
        return items;
    }

    std::size_t position() const { return m_at; }
    Bytes const& last_binary() const { return m_binary; }

private:
    // Reads one object: class name, object name, properties up to an empty name, then child
    // objects up to a zero byte. Children recurse, so their items land between their parent's
    // properties and its "end".
    void walk_object(std::vector<std::string>& items)
    {
        std::string const class_name = text();
        items.push_back("object " + class_name + " " + text());
        // The empty name that ends the list is a single zero length byte, and text() has already
        // consumed it when the loop stops.
        for (std::string name = text(); !name.empty(); name = text()) {
            int const type = byte();
            std::string value;
            switch (type) {
            case 2: value = std::to_string(static_cast<std::int8_t>(byte())); break;
            // The cast to 16 bits restores the sign: -1447 is stored as the bytes 59 FA, read as
            // 0xFA59 = 64089, and 64089 - 65536 = -1447.
            case 3: value = std::to_string(static_cast<std::int16_t>(little_endian(2))); break;
            case 6:
            case 7: value = text(); break;
            case 10: {
                std::uint32_t const size = little_endian(4);
                // The size comes from the stream itself, so it is checked before iterators are
                // formed from it.
                need(size);
                m_binary.assign(m_data.begin() + m_at, m_data.begin() + m_at + size);
                m_at += size;
                value = std::to_string(size) + " bytes";
                break;
            }
            // The length of an unknown value is unknown too, so this object is given up without an
            // "end" item.
            default: ADD_FAILURE() << "value type " << type; return;
            }
            items.push_back(name + " " + std::to_string(type) + " " + value);
        }
        // A child starts with the length of its class name, so a zero here can only end the list.
        // peek() leaves a nonzero length in place for the child's text().
        while (peek() != 0)
            walk_object(items);
        byte();
        items.push_back("end");
    }

    // A stream that ends early fails the test through the exception.
    void need(std::size_t count) const
    {
        // Comparing with the bytes left, rather than adding count to m_at, cannot overflow. Each
        // advance is checked first, so m_at stays within the data and the subtraction does not
        // wrap.
        if (count > m_data.size() - m_at)
            throw std::runtime_error("the stream ends early");
    }
    std::uint8_t peek() const
    {
        need(1);
        return m_data[m_at];
    }
    std::uint8_t byte()
    {
        std::uint8_t const value = peek();
        ++m_at;
        return value;
    }
    std::uint32_t little_endian(int count)
    {
        // The first byte is the lowest: A8 01 gives 0xA8 + (0x01 << 8) = 168 + 256 = 424.
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= std::uint32_t(byte()) << (8 * i);
        return value;
    }
    std::string text()
    {
        std::size_t const size = byte();
        need(size);
        std::string value(m_data.begin() + m_at, m_data.begin() + m_at + size);
        m_at += size;
        return value;
    }

    std::span<std::uint8_t const> m_data;
    std::size_t m_at { 0 };
    // Each binary value replaces the one before, so only the last one met remains.
    Bytes m_binary;
};

// Picture.Data: the class name, the 32-bit byte count, the PNG file.
Bytes picture_data(Bytes const& png)
{
    // One element, the length of the class name that follows. With the four count bytes this makes
    // the 1 + 23 + 4 = 28 bytes added to the PNG size in the expected list.
    Bytes data { 23 };
    std::string const class_name = "TPortableNetworkGraphic";
    data.insert(data.end(), class_name.begin(), class_name.end());
    // Lowest byte first, as little_endian(4) reads it: a size of 1000 (0x3E8) becomes E8 03 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        data.push_back(static_cast<std::uint8_t>(png.size() >> shift));
    data.insert(data.end(), png.begin(), png.end());
    return data;
}

TEST(Tform1Stream, HoldsThePropertiesInOrderWithTheirValueTypes)
{
    auto stream = tform1();
    // Stops the test here when the resource is missing, since walk() and stream.back() below would
    // read outside an empty span.
    ASSERT_GT(stream.size(), 4u);
    RawWalker walker(stream);
    std::size_t const png_size = test_support::read_file(LOGOVIEW_SOURCE_DIR "/resources/builtin.png").size();
    // The middle number is the stored value type. 16 fits a signed byte and has type 2, while 192
    // exceeds 127 and needs the 16-bit type 3.
    std::vector<std::string> const expected {
        "object TForm1 Form1",
        "Left 3 -1447",
        "Height 3 424",
        "Top 3 192",
        "Width 3 248",
        "Caption 6 Form1",
        "ClientHeight 3 424",
        "ClientWidth 3 248",
        "OnShow 7 FormShow",
        "LibraryVersion 6 1.8.4.0",
        "object TImage Image1",
        "Left 2 16",
        "Height 3 192",
        "Top 2 16",
        "Width 3 194",
        "end",
        "object TImage Image2",
        "Left 2 16",
        "Height 3 186",
        "Top 3 224",
        "Width 3 194",
        "Picture.Data 10 " + std::to_string(28 + png_size) + " bytes",
        "end",
        "end",
    };
    EXPECT_EQ(walker.walk(), expected);
    // The stream ends exactly at its last zero byte.
    EXPECT_EQ(walker.position(), stream.size());
    EXPECT_EQ(stream.back(), 0);
    EXPECT_EQ(walker.last_binary(), picture_data(test_support::read_file(LOGOVIEW_SOURCE_DIR "/resources/builtin.png")));
}

TEST(Tform1Stream, ReadsBackIntoTheWindowTree)
{
    // Integers are plain ints in this tree whatever their stored width, so 16 and 192 look alike
    // here; the raw walk above is what pins down the widths.
    LayoutObject const expected {
        "TForm1",
        "Form1",
        {
            { "Left", -1447 },
            { "Height", 424 },
            { "Top", 192 },
            { "Width", 248 },
            { "Caption", std::string("Form1") },
            { "ClientHeight", 424 },
            { "ClientWidth", 248 },
            { "OnShow", LayoutIdentifier { "FormShow" } },
            { "LibraryVersion", std::string("1.8.4.0") },
        },
        {
            { "TImage", "Image1", { { "Left", 16 }, { "Height", 192 }, { "Top", 16 }, { "Width", 194 } }, {} },
            { "TImage", "Image2",
                { { "Left", 16 }, { "Height", 186 }, { "Top", 224 }, { "Width", 194 },
                    { "Picture.Data", picture_data(test_support::read_file(LOGOVIEW_SOURCE_DIR "/resources/builtin.png")) } },
                {} },
        },
    };
    EXPECT_EQ(read_layout_stream(tform1()), expected);
}

} // namespace
