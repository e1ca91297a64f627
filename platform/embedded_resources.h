// The executable's resources as a table. Where the system has no resource
// section of its own (everything but Windows) the table is all there is: a
// build step generates the definition of embedded_resources from resources/.
// On Windows the system finds the resources, and embedded_resources lists
// them, so that tests can leave some out.
#pragma once

#include "platform.h"

namespace platform {

struct EmbeddedResource {
    ResourceType type;
    char const* name;  // null when the resource is known by number
    int id;            // used when name is null
    std::uint8_t const* data;
    std::size_t size;
};

extern std::span<EmbeddedResource const> const embedded_resources;

// Tests swap the table to run without a resource; find_resource then
// searches that table alone. Pass embedded_resources to restore it.
void replace_resource_table(std::span<EmbeddedResource const> table);
std::optional<std::span<EmbeddedResource const>> replaced_resource_table();

// A table's entry by type and name (without regard to ASCII case) or number.
std::optional<std::span<std::uint8_t const>> find_in_table(std::span<EmbeddedResource const> table, ResourceType type,
    std::string_view name);
std::optional<std::span<std::uint8_t const>> find_in_table(std::span<EmbeddedResource const> table, ResourceType type, int id);

} // namespace platform
