// Names that compare without regard to case: resource names, names in a
// layout, picture-file extensions. ASCII letters only, whatever the locale.
#pragma once

#include <algorithm>
#include <string_view>

namespace platform {

constexpr char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool names_equal(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, {}, ascii_lower, ascii_lower);
}

} // namespace platform
