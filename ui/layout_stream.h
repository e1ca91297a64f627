// Reads a window layout description in its binary component-stream form into
// a tree of objects and their stored properties. Applying the tree to a
// window is the window's business; this only parses and validates.
//
// The stream: the signature "TPF0", then one object record. An object record
// is the class name and the object name (each a 1-byte length and the bytes),
// its property entries, a zero byte, its children's object records, a zero
// byte. A property entry is its name (1-byte length and bytes), a 1-byte value
// type and the value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The value types a layout stream may hold.
enum class LayoutValueType : std::uint8_t {
    Int8 = 2,         // signed, 1 byte
    Int16 = 3,        // signed, 2 bytes little-endian
    String = 6,       // 1-byte length and bytes
    Identifier = 7,   // 1-byte length and bytes: a name such as a method's
    Binary = 10,      // 4-byte little-endian length and bytes
};

// An identifier value, kept apart from a string value of the same text.
struct LayoutIdentifier {
    std::string name;
    bool operator==(LayoutIdentifier const&) const = default;
};

// Integers of either width are read into int.
using LayoutValue = std::variant<int, std::string, LayoutIdentifier, std::vector<std::uint8_t>>;

struct LayoutProperty {
    std::string name;  // as stored, dotted for nested properties ("Picture.Data")
    LayoutValue value;
    bool operator==(LayoutProperty const&) const = default;
};

struct LayoutObject {
    std::string class_name;
    std::string name;
    std::vector<LayoutProperty> properties;
    std::vector<LayoutObject> children;

    // The first property of that exact name, or null.
    LayoutProperty const* find_property(std::string_view property_name) const;
    bool operator==(LayoutObject const&) const = default;
};

// Objects may nest at most this deep (the root is depth 1), so a hostile
// stream cannot exhaust the stack.
constexpr int layout_max_depth = 32;

// Parses a whole stream. Throws EReadError when the data is not exactly one
// well-formed stream:
//   "Invalid stream format"                 the signature is wrong
//   "Stream read error"                     the data ends inside the stream
//   "Invalid property value type N"         an unknown value type byte
//   "Invalid object class name"             an object without a class name
//   "Layout objects nested too deeply"      more than layout_max_depth levels
//   "Unexpected data after the end of the stream"
LayoutObject read_layout_stream(std::span<std::uint8_t const> data);
