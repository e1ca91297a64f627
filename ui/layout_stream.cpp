/*
 * Parses a binary layout stream into a tree of objects by recursive descent, with a single cursor
 * that only moves forward. Each record gives a class name, an object name, its properties and then
 * its child records. Strings and binary values are copied out, so the tree does not depend on the
 * input bytes afterwards. A violation of the format throws EReadError, and no partial tree is
 * returned.
 */
#include "ui/layout_stream.h"

#include "imaging/bytes.h"
#include "ui/exception.h"

#include <algorithm>

// Matches the name exactly and returns the first hit, or null. The pointer leads into this
// object's own list, so it is good only while that list is unchanged.
LayoutProperty const* LayoutObject::find_property(std::string_view property_name) const
{
    auto it = std::find_if(properties.begin(), properties.end(),
        [&](LayoutProperty const& property) { return property.name == property_name; });
    return it == properties.end() ? nullptr : &*it;
}

namespace {

// Reads the stream front to back; every read checks the bytes left before
// touching them, so lengths from the data are never trusted.
class StreamReader {
public:
    explicit StreamReader(std::span<std::uint8_t const> data)
        : m_data(data)
    {
    }

    LayoutObject read_root()
    {
        static constexpr std::uint8_t signature[] = { 'T', 'P', 'F', '0' };
        if (m_data.size() < sizeof signature || !std::equal(signature, signature + 4, m_data.begin()))
            throw EReadError("Invalid stream format");
        m_position = sizeof signature;
        LayoutObject root = read_object(1, read_short_string());
        if (m_position != m_data.size())
            throw EReadError("Unexpected data after the end of the stream");
        return root;
    }

private:
    // An object record whose class name has been read already.
    LayoutObject read_object(int depth, std::string class_name)
    {
        // The root counts as depth 1. Checking before anything is read bounds the recursion,
        // however deeply the data nests.
        if (depth > layout_max_depth)
            throw EReadError("Layout objects nested too deeply");
        if (class_name.empty())
            throw EReadError("Invalid object class name");
        LayoutObject object;
        object.class_name = std::move(class_name);
        object.name = read_short_string();
        // An empty name ends each list: the properties, then the children.
        for (std::string name = read_short_string(); !name.empty(); name = read_short_string())
            object.properties.push_back({ std::move(name), read_value() });
        // The class name is read here, not in read_object, because the empty string that ends the
        // list stands in its place.
        for (std::string child_class = read_short_string(); !child_class.empty(); child_class = read_short_string())
            object.children.push_back(read_object(depth + 1, std::move(child_class)));
        return object;
    }

    LayoutValue read_value()
    {
        std::uint8_t const type = read_byte();
        switch (static_cast<LayoutValueType>(type)) {
        case LayoutValueType::Int8:
            // Going through the signed type extends the sign: byte 0xFF becomes -1, not 255.
            return static_cast<int>(static_cast<std::int8_t>(read_byte()));
        case LayoutValueType::Int16:
            return static_cast<int>(static_cast<std::int16_t>(bytes::read_u16_le(take(2).data())));
        case LayoutValueType::String:
            return read_short_string();
        case LayoutValueType::Identifier:
            return LayoutIdentifier { read_short_string() };
        case LayoutValueType::Binary: {
            // The inner take consumes the 4-byte length, the outer one that many bytes after it.
            auto const data = take(bytes::read_u32_le(take(4).data()));
            return std::vector<std::uint8_t>(data.begin(), data.end());
        }
        }
        throw EReadError("Invalid property value type " + std::to_string(type));
    }

    std::string read_short_string()
    {
        // The length is one byte, so a string has at most 255 bytes; a zero length gives the empty
        // string that ends lists.
        auto bytes = take(read_byte());
        return std::string(bytes.begin(), bytes.end());
    }

    std::uint8_t read_byte() { return take(1)[0]; }

    std::span<std::uint8_t const> take(std::size_t count)
    {
        // m_position never passes the end, so the subtraction cannot wrap, whereas adding a large
        // count to the position could.
        if (count > m_data.size() - m_position)
            throw EReadError("Stream read error");
        auto bytes = m_data.subspan(m_position, count);
        m_position += count;
        return bytes;
    }

    std::span<std::uint8_t const> m_data;
    std::size_t m_position { 0 };
};

} // namespace

LayoutObject read_layout_stream(std::span<std::uint8_t const> data)
{
    return StreamReader(data).read_root();
}
