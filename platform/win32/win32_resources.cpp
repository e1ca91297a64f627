// The executable's own resources, found by the system (names compare without
// regard to case there).
#include "win32_system.h"

#include "platform/embedded_resources.h"

namespace platform {

namespace {

wchar_t const* native_type(ResourceType type)
{
    switch (type) {
    case ResourceType::RCData:
        return RT_RCDATA;
    case ResourceType::Icon:
        return RT_ICON;
    case ResourceType::GroupIcon:
        return RT_GROUP_ICON;
    case ResourceType::Manifest:
        return RT_MANIFEST;
    }
    return nullptr;
}

// The span points straight into the mapped executable: nothing is copied, nothing is to be freed,
// and it stays valid while the program runs.
std::optional<std::span<std::uint8_t const>> find(ResourceType type, wchar_t const* name)
{
    // A null module means the executable itself, not a DLL.
    HRSRC const info = FindResourceW(nullptr, name, native_type(type));
    if (!info)
        return std::nullopt;
    HGLOBAL const loaded = LoadResource(nullptr, info);
    auto const* data = loaded ? static_cast<std::uint8_t const*>(LockResource(loaded)) : nullptr;
    if (!data)
        return std::nullopt;
    return std::span<std::uint8_t const>(data, SizeofResource(nullptr, info));
}

} // namespace

std::optional<std::span<std::uint8_t const>> find_own_resource(ResourceType type, std::string_view name)
{
    // The widened temporary lives until the full expression ends, so the pointer holds throughout
    // the search.
    return find(type, win32::widen(name).c_str());
}

std::optional<std::span<std::uint8_t const>> find_own_resource(ResourceType type, int id)
{
    // The id travels in the pointer's own low 16 bits, so larger values would be cut.
    return find(type, MAKEINTRESOURCEW(id));
}

} // namespace platform
