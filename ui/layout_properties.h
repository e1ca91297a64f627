// Applying a parsed layout to objects: each class keeps a small table from
// stored property name to setter.
#pragma once

#include "platform/names.h"
#include "ui/exception.h"
#include "ui/layout_stream.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

template<typename Target>
struct PropertySetter {
    std::string_view name;
    void (*apply)(Target& target, LayoutValue const& value);
};

// The value of a stored property, checked for its kind; a value of another
// kind fails with EReadError.
int layout_integer(LayoutValue const& value);
std::string const& layout_string(LayoutValue const& value);
std::string const& layout_identifier(LayoutValue const& value);
std::span<std::uint8_t const> layout_binary(LayoutValue const& value);

[[noreturn]] void throw_unknown_property(std::string_view name);

// Applies every stored property of object in its stored order; a name that
// the table does not know fails with EReadError.
template<typename Target>
void apply_properties(Target& target, LayoutObject const& object, std::span<PropertySetter<Target> const> table)
{
    for (auto const& property : object.properties) {
        PropertySetter<Target> const* setter = nullptr;
        for (auto const& entry : table) {
            if (platform::names_equal(entry.name, property.name)) {
                setter = &entry;
                break;
            }
        }
        if (!setter)
            throw_unknown_property(property.name);
        setter->apply(target, property.value);
    }
}
