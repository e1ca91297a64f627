// The layout stream reader on streams built here: every value type, nesting,
// and malformed input that must end in EReadError, never in a crash.

#include "tests/resources/layout_printing.h"
#include "ui/exception.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a stream byte by byte, in the order the format lays it out.
struct StreamBuilder {
    // A fresh builder already holds the four signature bytes, without a closing zero, so
    // StreamBuilder().bytes by itself is the "signature only" case.
    Bytes bytes = Bytes(std::begin("TPF0"), std::end("TPF0") - 1);

    StreamBuilder& byte(std::uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    // Writes a length byte and then the characters, with no terminator: "Form1" becomes 5 and five
    // letters. The length has only one byte, so a value must not exceed 255 characters.
    StreamBuilder& text(std::string_view value)
    {
        byte(static_cast<std::uint8_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
    // Writes the low byte first, so 4 becomes 04 00 00 00.
    StreamBuilder& u32(std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            byte(static_cast<std::uint8_t>(value >> shift));
        return *this;
    }
    // Only opens an object. Its properties follow and are closed by one end(), then its children,
    // closed by another, so an object with neither still needs two end() calls.
    StreamBuilder& object(std::string_view class_name, std::string_view name) { return text(class_name).text(name); }
    // A property is its name, a type byte and the value. Here the value is one byte in two's
    // complement, so -128 is written as 0x80.
    StreamBuilder& int8(std::string_view name, std::int8_t value)
    {
        return text(name).byte(2).byte(static_cast<std::uint8_t>(value));
    }
    // The low byte goes first: -1447 is 0xFA59 in 16 bits and is written as 59 FA.
    StreamBuilder& int16(std::string_view name, std::int16_t value)
    {
        return text(name).byte(3).byte(static_cast<std::uint8_t>(value)).byte(static_cast<std::uint8_t>(value >> 8));
    }
    // Laid out just like an identifier except for the type byte, which alone tells the reader
    // whether to produce a std::string or a LayoutIdentifier.
    StreamBuilder& string(std::string_view name, std::string_view value) { return text(name).byte(6).text(value); }
    StreamBuilder& identifier(std::string_view name, std::string_view value) { return text(name).byte(7).text(value); }
    // The count takes four bytes here, not one, so the data may be longer than 255 bytes.
    StreamBuilder& binary(std::string_view name, Bytes const& value)
    {
        text(name).byte(10).u32(static_cast<std::uint32_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
    // A list ends with a zero where the next name's length would stand, so it is the same byte as
    // an empty text.
    StreamBuilder& end() { return byte(0); }
};

// Turns the outcome into text so that one comparison covers both the failure and its message. Only
// EReadError is caught: an exception of another kind escapes and fails the test.
std::string read_error(Bytes const& bytes)
{
    try {
        read_layout_stream(bytes);
    } catch (EReadError const& error) {
        return error.message();
    }
    return "(no error)";
}

// Root "TRoot Root" with one property of every type and two children, the
// second of them with a child of its own.
Bytes sample_stream()
{
    // The nesting lies wholly in the end() calls. The root's first one closes its properties and
    // leaves its child list open. Of the four at the bottom, two finish "Leaf", one closes the
    // children of "Second" and the last closes those of the root. The chain works on a temporary,
    // and the bytes are copied out before it is gone.
    return StreamBuilder()
        .object("TRoot", "Root")
        .int8("Small", -128)
        .int16("Big", -1447)
        .string("Caption", "Form1")
        .identifier("OnShow", "FormShow")
        .binary("Picture.Data", { 0, 1, 2, 255 })
        .end()
        .object("TChild", "")
        .end()
        .end()
        .object("TChild", "Second")
        .int16("Height", 32767)
        .end()
        .object("TLeaf", "Leaf")
        .int8("Left", 127)
        .end()
        .end()
        .end()
        .end()
        .bytes;
}

TEST(LayoutStream, ReadsEveryValueTypeAndTheTree)
{
    // Both integer widths are expected as plain int, so the tree does not tell which one the
    // stream used.
    LayoutObject const expected {
        "TRoot",
        "Root",
        {
            { "Small", -128 },
            { "Big", -1447 },
            { "Caption", std::string("Form1") },
            { "OnShow", LayoutIdentifier { "FormShow" } },
            { "Picture.Data", Bytes { 0, 1, 2, 255 } },
        },
        {
            { "TChild", "", {}, {} },
            { "TChild", "Second", { { "Height", 32767 } }, { { "TLeaf", "Leaf", { { "Left", 127 } }, {} } } },
        },
    };
    EXPECT_EQ(read_layout_stream(sample_stream()), expected);
}

TEST(LayoutStream, FindsPropertiesByName)
{
    auto root = read_layout_stream(sample_stream());
    ASSERT_NE(root.find_property("OnShow"), nullptr);
    EXPECT_EQ(std::get<LayoutIdentifier>(root.find_property("OnShow")->value).name, "FormShow");
    // Property names are matched with regard to case, unlike the names of resources.
    EXPECT_EQ(root.find_property("onshow"), nullptr);
    EXPECT_EQ(root.find_property("Missing"), nullptr);
}

TEST(LayoutStream, EveryTruncationIsAReadError)
{
    Bytes const whole = sample_stream();
    // Cuts the stream at each length short of the whole. Under 4 bytes the signature is
    // incomplete. From 4 on the data runs out while reading, even at the last cut, which lacks
    // only the end() of the root's child list.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        Bytes const prefix(whole.begin(), whole.begin() + size);
        EXPECT_EQ(read_error(prefix), size < 4 ? "Invalid stream format" : "Stream read error") << "size " << size;
    }
}

TEST(LayoutStream, MalformedStreamsAreReadErrors)
{
    // Overwrites the start of a good stream, so that the signature is the only thing wrong with
    // it.
    auto with_signature = [](std::string_view signature) {
        Bytes bytes = sample_stream();
        std::copy(signature.begin(), signature.end(), bytes.begin());
        return bytes;
    };
    // Opens all the objects before closing any child list, so each one becomes the child of the
    // one before.
    auto nested = [](int depth) {
        StreamBuilder stream;
        for (int i = 0; i < depth; ++i)
            stream.object("TPanel", "Panel" + std::to_string(i)).end();
        for (int i = 0; i < depth; ++i)
            stream.end();
        return stream.bytes;
    };
    struct Case {
        char const* what;
        Bytes stream;
        std::string error;
    };
    // The oversized lengths claim far more than follows: 0xffffffff bytes with two left, 255
    // characters with one left, and a 200-character name with one left. Each must end as a read
    // error. The two depth cases expect the same message, so the reader has to give up at the
    // limit however much nesting is still to come.
    Case const cases[] = {
        { "empty", {}, "Invalid stream format" },
        { "lower-case signature", with_signature("tpf0"), "Invalid stream format" },
        { "other signature", with_signature("TPF1"), "Invalid stream format" },
        { "signature only", StreamBuilder().bytes, "Stream read error" },
        { "empty class name", StreamBuilder().object("", "Root").end().end().bytes, "Invalid object class name" },
        { "unknown value type", StreamBuilder().object("T", "A").text("X").byte(99).byte(0).end().end().bytes,
            "Invalid property value type 99" },
        { "value type 0", StreamBuilder().object("T", "A").text("X").byte(0).end().end().bytes,
            "Invalid property value type 0" },
        { "binary longer than the data", StreamBuilder().object("T", "A").text("X").byte(10).u32(0xffffffff).end().end().bytes,
            "Stream read error" },
        { "string longer than the data", StreamBuilder().object("T", "A").text("X").byte(6).byte(255).byte('a').bytes,
            "Stream read error" },
        { "name longer than the data", StreamBuilder().byte(200).byte('T').bytes, "Stream read error" },
        { "byte after the end", StreamBuilder().object("T", "A").end().end().byte(0).bytes,
            "Unexpected data after the end of the stream" },
        { "second root object", StreamBuilder().object("T", "A").end().end().object("T", "B").end().end().bytes,
            "Unexpected data after the end of the stream" },
        { "too deep", nested(layout_max_depth + 1), "Layout objects nested too deeply" },
        { "far too deep", nested(100000), "Layout objects nested too deeply" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(read_error(c.stream), c.error) << c.what;
}

TEST(LayoutStream, NestingUpToTheLimitIsRead)
{
    // Together with the "too deep" case, which has one level more, this fixes the exact boundary.
    StreamBuilder stream;
    for (int i = 0; i < layout_max_depth; ++i)
        stream.object("TPanel", "").end();
    for (int i = 0; i < layout_max_depth; ++i)
        stream.end();
    auto object = read_layout_stream(stream.bytes);
    // Counts the root as 1 and follows the first child down to the object that has none.
    int depth = 1;
    for (auto const* o = &object; !o->children.empty(); o = &o->children[0])
        ++depth;
    EXPECT_EQ(depth, layout_max_depth);
}

} // namespace
