// Shows layout trees readably when the resource tests find them different.
#pragma once

#include "ui/layout_stream.h"

#include <ostream>
#include <string>
#include <vector>

// Shows a layout tree readably in failure messages.
inline void PrintTo(LayoutObject const& object, std::ostream* out)
{
    *out << object.class_name << ' ' << object.name << " {";
    for (auto const& property : object.properties) {
        *out << ' ' << property.name << '=';
        if (auto const* integer = std::get_if<int>(&property.value))
            *out << *integer;
        else if (auto const* text = std::get_if<std::string>(&property.value))
            *out << '"' << *text << '"';
        else if (auto const* identifier = std::get_if<LayoutIdentifier>(&property.value))
            *out << identifier->name;
        else
            *out << std::get<std::vector<std::uint8_t>>(property.value).size() << " bytes";
    }
    for (auto const& child : object.children) {
        *out << ' ';
        PrintTo(child, out);
    }
    *out << " }";
}
