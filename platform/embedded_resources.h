// The table of resources linked into the executable where the system has no
// resource section of its own (everything but Windows). A build step generates
// the definition of embedded_resources from resources/.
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

// Tests swap the table to run without a resource; pass embedded_resources to
// restore it.
void replace_resource_table(std::span<EmbeddedResource const> table);

} // namespace platform
