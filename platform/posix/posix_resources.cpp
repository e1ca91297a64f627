// Executable resources where the system has no resource section: a table
// linked into the program by the build (see embedded_resources.h).

#include "platform/embedded_resources.h"

namespace platform {

std::optional<std::span<std::uint8_t const>> find_own_resource(ResourceType type, std::string_view name)
{
    return find_in_table(embedded_resources, type, name);
}

std::optional<std::span<std::uint8_t const>> find_own_resource(ResourceType type, int id)
{
    return find_in_table(embedded_resources, type, id);
}

} // namespace platform
