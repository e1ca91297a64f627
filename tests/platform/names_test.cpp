// Names that compare without regard to ASCII case.
#include "platform/names.h"

#include <gtest/gtest.h>

TEST(Names, EqualWithoutRegardToAsciiCase)
{
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    Case const cases[] = {
        { "TFORM1", "tform1", true },
        { "png", "PNG", true },
        { "TImage", "timage", true },
        { "", "", true },
        { "png", "pn", false },
        { "png", "jpg", false },
        { "@[`{", "`{@[", false },  // the neighbours of the letters are no letters
        { "\xC3\x89", "\xC3\xA9", false },  // only ASCII letters fold
    };
    for (auto const& c : cases)
        EXPECT_EQ(platform::names_equal(c.a, c.b), c.equal) << c.a << " / " << c.b;
}
