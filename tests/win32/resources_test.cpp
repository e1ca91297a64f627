// The resources as Windows finds them: in this test program, which links the
// program's resource object, and in logoview.exe itself. Each is there once,
// language-neutral, and the program's bytes are the ones tested elsewhere
// through the platform.
#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

// A resource name as EnumResourceNamesW gives it: a number or a text.
std::wstring name_text(wchar_t const* name)
{
    // A numbered name is a small integer stored in the pointer itself, so reading it as text would
    // read an invalid address. MAKEINTRESOURCEW(1) becomes "#1", while TFORM1 is copied as it
    // stands.
    return IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name)) : std::wstring(name);
}

// The callback has no captures, because only then does it convert to the function pointer the
// system takes; the vector travels through the LONG_PTR argument instead. The call's result is not
// looked at: a type with no resources leaves the vector empty.
std::vector<std::wstring> names(HMODULE module, wchar_t const* type)
{
    std::vector<std::wstring> found;
    EnumResourceNamesW(
        module, type,
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) -> BOOL {
            reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(name_text(name));
            // TRUE asks for the next name; FALSE would end the enumeration after the first.
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&found));
    return found;
}

std::vector<WORD> languages(HMODULE module, wchar_t const* type, wchar_t const* name)
{
    std::vector<WORD> found;
    EnumResourceLanguagesW(
        module, type, name,
        [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list) -> BOOL {
            reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&found));
    return found;
}

// The span points into the module's own mapping and copies nothing, so it must not be used after
// the module is freed. A resource that cannot be found or loaded gives an empty span.
std::span<std::uint8_t const> bytes(HMODULE module, wchar_t const* type, wchar_t const* name)
{
    HRSRC const info = FindResourceExW(module, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    HGLOBAL const loaded = info ? LoadResource(module, info) : nullptr;
    if (!loaded)
        return {};
    return { static_cast<std::uint8_t const*>(LockResource(loaded)), SizeofResource(module, info) };
}

struct Resource {
    wchar_t const* type;
    wchar_t const* name;
};
Resource const s_resources[] = {
    { RT_RCDATA, L"TFORM1" },
    { RT_GROUP_ICON, L"MAINICON" },
    { RT_MANIFEST, MAKEINTRESOURCEW(1) },
    { RT_ICON, MAKEINTRESOURCEW(1) },
    { RT_ICON, MAKEINTRESOURCEW(2) },
    { RT_ICON, MAKEINTRESOURCEW(3) },
    { RT_ICON, MAKEINTRESOURCEW(4) },
    { RT_ICON, MAKEINTRESOURCEW(5) },
    { RT_ICON, MAKEINTRESOURCEW(6) },
};

// Exactly the program's resources, each in the neutral language alone.
void expect_the_programs_resources(HMODULE module)
{
    // Whole vectors are compared, so an extra, missing or repeated name fails as well as a wrong
    // one.
    EXPECT_EQ(names(module, RT_RCDATA), std::vector<std::wstring> { L"TFORM1" });
    EXPECT_EQ(names(module, RT_GROUP_ICON), std::vector<std::wstring> { L"MAINICON" });
    EXPECT_EQ(names(module, RT_MANIFEST), std::vector<std::wstring> { L"#1" });
    EXPECT_EQ(names(module, RT_ICON), (std::vector<std::wstring> { L"#1", L"#2", L"#3", L"#4", L"#5", L"#6" }));
    for (auto const& resource : s_resources) {
        SCOPED_TRACE(name_text(resource.name).c_str());
        EXPECT_EQ(languages(module, resource.type, resource.name), std::vector<WORD> { 0 });
        EXPECT_FALSE(bytes(module, resource.type, resource.name).empty());
    }
}

TEST(Win32Resources, TestProgramHasThemLanguageNeutral)
{
    expect_the_programs_resources(GetModuleHandleW(nullptr));
}

TEST(Win32Resources, ProgramHasTheSameBytes)
{
    HMODULE const program = LoadLibraryExW(platform::win32::widen(LOGOVIEW_PROGRAM).c_str(), nullptr,
        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    // This has to stop the test: a null module means the running program to the resource
    // functions, which would then be compared with itself and pass.
    ASSERT_NE(program, nullptr) << "cannot read " << LOGOVIEW_PROGRAM;
    expect_the_programs_resources(program);
    for (auto const& resource : s_resources) {
        SCOPED_TRACE(name_text(resource.name).c_str());
        auto const mine = bytes(GetModuleHandleW(nullptr), resource.type, resource.name);
        auto const theirs = bytes(program, resource.type, resource.name);
        // With both ends given, a difference in length fails too, and neither range is read past
        // its end.
        EXPECT_TRUE(std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end()));
    }
    // Freed only after the loop, since each span in theirs points into this mapping.
    FreeLibrary(program);
}

} // namespace
