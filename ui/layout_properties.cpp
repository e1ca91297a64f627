/*
 * Unwraps a stored value into the type a property setter asks for, throwing instead of converting
 * when it holds another kind.
 */
#include "layout_properties.h"

namespace {

template<typename T>
T const& value_of_kind(LayoutValue const& value)
{
    if (auto const* held = std::get_if<T>(&value))
        return *held;
    throw EReadError("Invalid property value");
}

} // namespace

int layout_integer(LayoutValue const& value)
{
    return value_of_kind<int>(value);
}

std::string const& layout_string(LayoutValue const& value)
{
    return value_of_kind<std::string>(value);
}

std::string const& layout_identifier(LayoutValue const& value)
{
    return value_of_kind<LayoutIdentifier>(value).name;
}

std::span<std::uint8_t const> layout_binary(LayoutValue const& value)
{
    // The span views the vector inside value, so it must not outlive the layout that holds it.
    return value_of_kind<std::vector<std::uint8_t>>(value);
}

void throw_unknown_property(std::string_view name)
{
    throw EReadError("Unknown property: \"" + std::string(name) + "\"");
}
