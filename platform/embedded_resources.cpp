// Finding a resource: the executable's own, unless a test has put others in
// their place; and searching a table.

#include "platform/embedded_resources.h"
#include "platform/names.h"

namespace platform {

namespace {

// Not owned: a source must stay alive until another one or null is set.
ResourceSource const* s_replacement = nullptr;

std::span<std::uint8_t const> bytes_of(EmbeddedResource const& resource) { return { resource.data, resource.size }; }

} // namespace

void replace_resources(ResourceSource const* source) { s_replacement = source; }

std::optional<std::span<std::uint8_t const>> find_resource(ResourceType type, std::string_view name)
{
    // A replacement answers alone: what it lacks is not then sought in the executable, so a test
    // can run without a resource.
    return s_replacement ? s_replacement->find(type, name) : find_own_resource(type, name);
}

std::optional<std::span<std::uint8_t const>> find_resource(ResourceType type, int id)
{
    return s_replacement ? s_replacement->find(type, id) : find_own_resource(type, id);
}

std::optional<std::span<std::uint8_t const>> find_in_table(std::span<EmbeddedResource const> table, ResourceType type,
    std::string_view name)
{
    // The first match wins. Entries known by number have a null name and are passed over before
    // names_equal would read it.
    for (auto const& resource : table)
        if (resource.type == type && resource.name && names_equal(resource.name, name))
            return bytes_of(resource);
    return std::nullopt;
}

std::optional<std::span<std::uint8_t const>> find_in_table(std::span<EmbeddedResource const> table, ResourceType type, int id)
{
    // A named entry never matches here, even when its id happens to equal the one asked for.
    for (auto const& resource : table)
        if (resource.type == type && !resource.name && resource.id == id)
            return bytes_of(resource);
    return std::nullopt;
}

} // namespace platform
