// Executable resources where the system has no resource section: a table
// linked into the program by the build (see embedded_resources.h).

#include "platform/embedded_resources.h"
#include "platform/names.h"

namespace platform {

namespace {

// Tests may swap the table; until then the linked-in one is used.
std::span<EmbeddedResource const> s_replacement;
bool s_replaced = false;

std::span<EmbeddedResource const> table() { return s_replaced ? s_replacement : embedded_resources; }

std::span<std::uint8_t const> bytes_of(EmbeddedResource const& resource) { return { resource.data, resource.size }; }

} // namespace

void replace_resource_table(std::span<EmbeddedResource const> table)
{
    s_replacement = table;
    s_replaced = true;
}

std::optional<std::span<std::uint8_t const>> find_resource(ResourceType type, std::string_view name)
{
    for (auto const& resource : table())
        if (resource.type == type && resource.name && names_equal(resource.name, name))
            return bytes_of(resource);
    return std::nullopt;
}

std::optional<std::span<std::uint8_t const>> find_resource(ResourceType type, int id)
{
    for (auto const& resource : table())
        if (resource.type == type && !resource.name && resource.id == id)
            return bytes_of(resource);
    return std::nullopt;
}

} // namespace platform
