// Finding the linked-in resources by type and name or number.

#include "platform/platform.h"
#include "tests/support/resources.h"

#include <gtest/gtest.h>

namespace {

using platform::ResourceType;

// Looks up resources by type and by name or number, first in the linked-in table and then while a
// test object replaces or filters it. Those objects act for as long as they live, so the inner
// braces decide which table a lookup sees, and the lookups after them check that the original is
// back. Where data pointers are compared, the lookup must reach the very same bytes, not an equal
// copy.
TEST(ResourceLookup, NamesCompareWithoutCase)
{
    auto exact = platform::find_resource(ResourceType::RCData, "TFORM1");
    ASSERT_TRUE(exact);
    for (char const* name : { "tform1", "TForm1", "tFoRm1" }) {
        auto found = platform::find_resource(ResourceType::RCData, name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->data(), exact->data()) << name;
    }
    EXPECT_TRUE(platform::find_resource(ResourceType::GroupIcon, "mainicon"));
}

TEST(ResourceLookup, MissingResourcesAreNotFound)
{
    EXPECT_FALSE(platform::find_resource(ResourceType::RCData, "TFORM2"));
    // A shorter name and one with a trailing space both fail, so the whole name has to match, not
    // just its beginning.
    EXPECT_FALSE(platform::find_resource(ResourceType::RCData, "TFORM"));
    EXPECT_FALSE(platform::find_resource(ResourceType::RCData, "TFORM1 "));
    EXPECT_FALSE(platform::find_resource(ResourceType::RCData, ""));
    // The right name under another type, and numbers under the wrong type.
    EXPECT_FALSE(platform::find_resource(ResourceType::RCData, "MAINICON"));
    EXPECT_FALSE(platform::find_resource(ResourceType::Manifest, 2));
    EXPECT_FALSE(platform::find_resource(ResourceType::RCData, 1));
    // Numbering starts at 1. The named entry in the replacement table below carries 0 in its
    // number field, so 0 does not identify a resource.
    EXPECT_FALSE(platform::find_resource(ResourceType::Icon, 0));
}

TEST(ResourceLookup, ByNumber)
{
    EXPECT_TRUE(platform::find_resource(ResourceType::Manifest, 1));
    for (int id = 1; id <= 6; ++id)
        EXPECT_TRUE(platform::find_resource(ResourceType::Icon, id)) << id;
}

TEST(ResourceLookup, ReplacedTableIsSearchedUntilRestored)
{
    // Static storage keeps the bytes alive for the table entries and the spans that point at them.
    static constexpr std::uint8_t bytes[] = { 1, 2, 3 };
    {
        // An entry gives type, name, number, data and size. A named one has number 0 and a
        // numbered one has no name. The second entry states 2 of the 3 bytes, so its lookup shows
        // that the entry's own size is used.
        test_support::ResourceTable const table({
            { ResourceType::RCData, "Other", 0, bytes, sizeof bytes },
            { ResourceType::Icon, nullptr, 9, bytes, 2 },
        });
        EXPECT_FALSE(platform::find_resource(ResourceType::RCData, "TFORM1"));
        // The stored name is "Other", so case is ignored on the table's side as well.
        auto other = platform::find_resource(ResourceType::RCData, "OTHER");
        ASSERT_TRUE(other);
        EXPECT_EQ(other->size(), 3u);
        auto icon = platform::find_resource(ResourceType::Icon, 9);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->size(), 2u);
    }
    {
        // A table built without entries hides everything, the manifest included.
        test_support::ResourceTable const none;
        EXPECT_FALSE(platform::find_resource(ResourceType::RCData, "OTHER"));
        EXPECT_FALSE(platform::find_resource(ResourceType::Manifest, 1));
    }
    EXPECT_TRUE(platform::find_resource(ResourceType::RCData, "TFORM1"));
    // The replacement's own entry must be gone too, not just the original ones back.
    EXPECT_FALSE(platform::find_resource(ResourceType::Icon, 9));
}

TEST(ResourceLookup, HiddenTypesAreNotFoundUntilRestored)
{
    auto const layout = platform::find_resource(ResourceType::RCData, "TFORM1");
    ASSERT_TRUE(layout);
    {
        // Hides whole types and leaves the others as they were.
        test_support::ResourcesWithout const without({ ResourceType::GroupIcon, ResourceType::Icon });
        EXPECT_FALSE(platform::find_resource(ResourceType::GroupIcon, "MAINICON"));
        EXPECT_FALSE(platform::find_resource(ResourceType::Icon, 1));
        auto const still = platform::find_resource(ResourceType::RCData, "tform1");
        ASSERT_TRUE(still);
        // The same address as before shows that hiding some types leaves the remaining data where
        // it was.
        EXPECT_EQ(still->data(), layout->data());
        EXPECT_TRUE(platform::find_resource(ResourceType::Manifest, 1));
    }
    EXPECT_TRUE(platform::find_resource(ResourceType::GroupIcon, "MAINICON"));
    EXPECT_TRUE(platform::find_resource(ResourceType::Icon, 1));
}

} // namespace
