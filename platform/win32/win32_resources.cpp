// The executable's own resources, found by the system (names compare without
// regard to case there).
#include "win32_system.h"

#include "platform/embedded_resources.h"

#include <deque>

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

std::optional<std::span<std::uint8_t const>> find(ResourceType type, wchar_t const* name)
{
    HRSRC const info = FindResourceW(nullptr, name, native_type(type));
    if (!info)
        return std::nullopt;
    HGLOBAL const loaded = LoadResource(nullptr, info);
    auto const* data = loaded ? static_cast<std::uint8_t const*>(LockResource(loaded)) : nullptr;
    if (!data)
        return std::nullopt;
    return std::span<std::uint8_t const>(data, SizeofResource(nullptr, info));
}

// Every resource of the executable of the types we know, as a table.
std::span<EmbeddedResource const> list_own_resources()
{
    static std::vector<EmbeddedResource> table;
    static std::deque<std::string> names;  // stays where it is as it grows
    struct Listing {
        ResourceType type;
    };
    for (ResourceType const type :
        { ResourceType::RCData, ResourceType::Icon, ResourceType::GroupIcon, ResourceType::Manifest }) {
        Listing listing { type };
        EnumResourceNamesW(
            nullptr, native_type(type),
            [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR context) -> BOOL {
                ResourceType const found_type = reinterpret_cast<Listing*>(context)->type;
                auto const bytes = find(found_type, name);
                if (!bytes)
                    return TRUE;
                EmbeddedResource entry { found_type, nullptr, 0, bytes->data(), bytes->size() };
                if (IS_INTRESOURCE(name)) {
                    entry.id = int(reinterpret_cast<std::uintptr_t>(name));
                } else {
                    names.push_back(win32::narrow(name));
                    entry.name = names.back().c_str();
                }
                table.push_back(entry);
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&listing));
    }
    return table;
}

} // namespace

std::span<EmbeddedResource const> const embedded_resources = list_own_resources();

std::optional<std::span<std::uint8_t const>> find_resource(ResourceType type, std::string_view name)
{
    if (auto const table = replaced_resource_table())
        return find_in_table(*table, type, name);
    return find(type, win32::widen(name).c_str());
}

std::optional<std::span<std::uint8_t const>> find_resource(ResourceType type, int id)
{
    if (auto const table = replaced_resource_table())
        return find_in_table(*table, type, id);
    return find(type, MAKEINTRESOURCEW(id));
}

} // namespace platform
