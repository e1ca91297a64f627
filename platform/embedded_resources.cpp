// The resource table that tests can put in place of the program's own, and
// searching a table.

#include "platform/embedded_resources.h"
#include "platform/names.h"

namespace platform {

namespace {

std::optional<std::span<EmbeddedResource const>> s_replacement;

std::span<std::uint8_t const> bytes_of(EmbeddedResource const& resource) { return { resource.data, resource.size }; }

} // namespace

void replace_resource_table(std::span<EmbeddedResource const> table) { s_replacement = table; }

std::optional<std::span<EmbeddedResource const>> replaced_resource_table() { return s_replacement; }

std::optional<std::span<std::uint8_t const>> find_in_table(std::span<EmbeddedResource const> table, ResourceType type,
    std::string_view name)
{
    for (auto const& resource : table)
        if (resource.type == type && resource.name && names_equal(resource.name, name))
            return bytes_of(resource);
    return std::nullopt;
}

std::optional<std::span<std::uint8_t const>> find_in_table(std::span<EmbeddedResource const> table, ResourceType type, int id)
{
    for (auto const& resource : table)
        if (resource.type == type && !resource.name && resource.id == id)
            return bytes_of(resource);
    return std::nullopt;
}

} // namespace platform
