// The executable's resources, and where tests swap them. Where the system has
// no resource section of its own (everything but Windows) a table is all there
// is: a build step generates the definition of embedded_resources from
// resources/. On Windows the system finds them.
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

#ifndef _WIN32
// The table linked into the program.
extern std::span<EmbeddedResource const> const embedded_resources;
#endif

// A table's entry by type and name (without regard to ASCII case) or number.
std::optional<std::span<std::uint8_t const>> find_in_table(std::span<EmbeddedResource const> table, ResourceType type,
    std::string_view name);
std::optional<std::span<std::uint8_t const>> find_in_table(std::span<EmbeddedResource const> table, ResourceType type, int id);

// The executable's own resources, looked up directly: what find_resource
// answers when no test has put other resources in their place.
std::optional<std::span<std::uint8_t const>> find_own_resource(ResourceType type, std::string_view name);
std::optional<std::span<std::uint8_t const>> find_own_resource(ResourceType type, int id);

// Where tests put other resources, to run without some or with others
// (tests/support/resources.h). The program never sets one: it pays one
// check of a null pointer per lookup.
class ResourceSource {
public:
    virtual std::optional<std::span<std::uint8_t const>> find(ResourceType type, std::string_view name) const = 0;
    virtual std::optional<std::span<std::uint8_t const>> find(ResourceType type, int id) const = 0;

protected:
    ~ResourceSource() = default;
};
// Null puts the executable's own resources back.
void replace_resources(ResourceSource const* source);

} // namespace platform
