// The manifest as the executable carries it: UTF-8 without byte-order mark,
// CR LF line ends, none after the closing tag, and every setting in order.

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads the manifest resource into a string and checks first its byte form, then its settings by
// searching forward through the text. A missing resource is reported here and returned as an empty
// string, which ends the first test at its opening assertion and the second at its first search.
std::string manifest()
{
    auto bytes = platform::find_resource(platform::ResourceType::Manifest, 1);
    // This cannot be an ASSERT, which returns without a value and so does not compile in a
    // function that returns a string. The next line therefore has to cope with a missing resource.
    EXPECT_TRUE(bytes);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(Manifest, HasTheStatedTextForm)
{
    std::string const text = manifest();
    ASSERT_FALSE(text.empty());
    // Searching backwards from position 0 can match only at the very start, so the result is
    // either 0 or npos.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u) << "no byte-order mark before the declaration";
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The two checks cover both directions: a line feed needs a carriage return before it, and
        // a carriage return needs a line feed after it. With CR CR LF only the second check fails.
        if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
        if (text[i] == '\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
        }
        // The cast matters where char is signed, because a byte such as 0xC3 would be negative
        // there and pass as less than 0x80.
        EXPECT_LT(static_cast<unsigned char>(text[i]), 0x80) << "plain ASCII at " << i;
    }
    // Even a final line end after the tag fails here.
    EXPECT_TRUE(text.ends_with("</assembly>"));
}

TEST(Manifest, HoldsEverySettingInDocumentOrder)
{
    std::string const text = manifest();
    // Order is part of the test, so a new setting belongs at its place in the document. Several
    // fragments stop before the closing bracket and thus fit a tag with or without a slash. Two
    // start at the colon and leave the namespace prefix to the checks at the end.
    char const* const in_order[] = {
        R"(encoding="UTF-8")",
        R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0")",
        R"(<assemblyIdentity version="1.0.0.0" processorArchitecture="*" name="CompanyName.ProductName.AppName" type="win32")",
        R"(<description>Your application description.</description>)",
        R"(<dependency>)",
        R"(<dependentAssembly>)",
        R"(<assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*")",
        R"(<trustInfo xmlns="urn:schemas-microsoft-com:asm.v3">)",
        R"(<security>)",
        R"(<requestedPrivileges>)",
        R"(<requestedExecutionLevel level="asInvoker" uiAccess="false")",
        R"(<compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1">)",
        R"(<application>)",
        R"(<!-- Windows Vista -->)",
        R"(<supportedOS Id="{e2011457-1546-43c5-a5fe-008deee3d3f0}")",
        R"(<!-- Windows 7 -->)",
        R"(<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}")",
        R"(<!-- Windows 8 -->)",
        R"(<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}")",
        R"(<!-- Windows 8.1 -->)",
        R"(<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}")",
        R"(<!-- Windows 10 -->)",
        R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")",
        R"(</compatibility>)",
        R"(:application>)",
        R"(:windowsSettings xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">)",
        R"(<dpiAware>False</dpiAware>)",
        R"(</assembly>)",
    };
    std::size_t at = 0;
    for (char const* setting : in_order) {
        std::size_t const found = text.find(setting, at);
        // Must stop the test: adding a length to npos would wrap around and send the following
        // searches to a meaningless position.
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << setting;
        // The next search starts behind this match. If "<dependency>" is found at 400, it goes on
        // from 412, so a repeated tag such as assemblyIdentity has to be found a second time and
        // cannot match its first occurrence again.
        at = found + std::string(setting).size();
    }
    // The application element of the window settings lies in the v3 assembly
    // namespace.
    EXPECT_NE(text.find(R"(xmlns:asmv3="urn:schemas-microsoft-com:asm.v3")"), std::string::npos);
    EXPECT_NE(text.find("<asmv3:application>"), std::string::npos);
    // The space at the end makes sure that an attribute follows the name.
    EXPECT_NE(text.find("<asmv3:windowsSettings "), std::string::npos);
}

} // namespace
