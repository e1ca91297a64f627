// The executable's resources swapped for the time of a test, through the
// platform's seam for tests (platform/embedded_resources.h).
#pragma once

#include "platform/embedded_resources.h"

#include <algorithm>
#include <vector>

namespace test_support {

// Answers find_resource from the moment it is made until it is destroyed.
class ReplacedResources : public platform::ResourceSource {
public:
    ReplacedResources(ReplacedResources const&) = delete;
    ReplacedResources& operator=(ReplacedResources const&) = delete;

protected:
    ReplacedResources() { platform::replace_resources(this); }
    ~ReplacedResources() { platform::replace_resources(nullptr); }
};

// A table searched alone (none by default).
class ResourceTable final : public ReplacedResources {
public:
    explicit ResourceTable(std::vector<platform::EmbeddedResource> table = {})
        : m_table(std::move(table))
    {
    }

    std::optional<std::span<std::uint8_t const>> find(platform::ResourceType type, std::string_view name) const override
    {
        return platform::find_in_table(m_table, type, name);
    }
    std::optional<std::span<std::uint8_t const>> find(platform::ResourceType type, int id) const override
    {
        return platform::find_in_table(m_table, type, id);
    }

private:
    std::vector<platform::EmbeddedResource> m_table;
};

// The executable's own resources except those of the given types.
class ResourcesWithout final : public ReplacedResources {
public:
    explicit ResourcesWithout(std::vector<platform::ResourceType> hidden)
        : m_hidden(std::move(hidden))
    {
    }

    std::optional<std::span<std::uint8_t const>> find(platform::ResourceType type, std::string_view name) const override
    {
        return hides(type) ? std::nullopt : platform::find_own_resource(type, name);
    }
    std::optional<std::span<std::uint8_t const>> find(platform::ResourceType type, int id) const override
    {
        return hides(type) ? std::nullopt : platform::find_own_resource(type, id);
    }

private:
    bool hides(platform::ResourceType type) const { return std::ranges::find(m_hidden, type) != m_hidden.end(); }

    std::vector<platform::ResourceType> m_hidden;
};

} // namespace test_support
