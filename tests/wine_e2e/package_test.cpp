// The Windows packages of the cross build: the zip holds the programs, the
// sample logo beside them, the text on running them and the licence; the installer
// installs silently under Wine, with its Start-menu entry, the installed
// program shows its window with the logo, and the uninstaller removes it.
#include "tests/support/files.h"
#include "wine_fixture.h"

#include <cstdio>
#include <set>
#include <utility>

namespace {

namespace fs = std::filesystem;
using namespace window_checks;

std::string const package = LOGOVIEW_PACKAGE_NAME;
fs::path const windows_build = LOGOVIEW_WINDOWS_BUILD_DIR;

std::string run(std::string const& command)
{
    return test_support::run_command(command).output;
}

// The files under folder, as relative paths.
std::set<std::string> files_under(fs::path const& folder)
{
    std::set<std::string> files;
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), folder).generic_string());
    }
    return files;
}

using test_support::read_file;

bool same_file(fs::path const& a, fs::path const& b)
{
    return read_file(a) == read_file(b);
}

// The notices of the libraries linked into the programs, each as the build
// system's package of it states them.
std::pair<char const*, char const*> const notices[] = {
    { "notices/mingw-w64-x86-64-dev.txt", "/usr/share/doc/mingw-w64-x86-64-dev/copyright" },
    { "notices/libz-mingw-w64-dev.txt", "/usr/share/doc/libz-mingw-w64-dev/copyright" },
};

std::set<std::string> const package_files = [] {
    std::set<std::string> files { "logoview.exe", "logoview-png.exe", "img/logo.png", "README.txt", "LICENSE.txt" };
    for (auto const& [file, source] : notices)
        files.insert(file);
    return files;
}();

// The licence and the notices are the sources' own.
void expect_licences(fs::path const& folder)
{
    EXPECT_TRUE(same_file(folder / "LICENSE.txt", LOGOVIEW_SOURCE_DIR "/LICENSE"));
    for (auto const& [file, source] : notices)
        EXPECT_TRUE(same_file(folder / file, source)) << file;
}

using Package = WineTest;

} // namespace

TEST_F(Package, ZipHoldsTheProgramsTheLogoAndTheText)
{
    fs::path const zip = windows_build / (package + ".zip");
    ASSERT_TRUE(fs::exists(zip)) << zip << " is missing: scripts/build-windows makes it";
    fs::path const unpacked = work_dir() + "/unpacked";
    fs::create_directories(unpacked);
    run("cd '" + unpacked.string() + "' && cmake -E tar xf '" + zip.string() + "'");

    // One folder named after the package, holding just these.
    fs::path const top = unpacked / package;
    ASSERT_TRUE(fs::is_directory(top)) << run("cmake -E tar tf '" + zip.string() + "'");
    EXPECT_EQ(files_under(unpacked), [] {
        std::set<std::string> expected;
        for (auto const& file : package_files)
            expected.insert(package + "/" + file);
        return expected;
    }());
    EXPECT_TRUE(same_file(top / "img/logo.png", LOGOVIEW_SOURCE_DIR "/img/logo.png"));
    expect_licences(top);
    std::vector<std::uint8_t> const text = read_file(top / "README.txt");
    std::string const readme(text.begin(), text.end());
    EXPECT_NE(readme.find("logoview-png"), std::string::npos);

    // The programs run from there: logoview-png reads the sample logo.
    e2e::LaunchOptions options;
    options.working_directory = top.string();
    options.arguments = { "img/logo.png" };
    pid_t pid = wine().start((top / "logoview-png.exe").string(), options);
    auto code = x().wait_exit(pid, std::chrono::seconds(60));
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << x().output(pid);
    imaging::Picture const logo = imaging::decode_png(read_file(top / "img/logo.png"));
    std::string const size = std::to_string(logo.width) + "x" + std::to_string(logo.height);
    EXPECT_NE(x().output(pid).find(size + (logo.has_alpha ? " alpha" : " noalpha")), std::string::npos) << x().output(pid);
}

TEST_F(Package, InstallerInstallsSilentlyAndTheInstalledProgramShowsItsWindow)
{
    fs::path const installer = windows_build / (package + ".exe");
    ASSERT_TRUE(fs::exists(installer)) << installer << " is missing: scripts/build-windows makes it with makensis";
    fs::path const target = wine().prefix() + "/drive_c/logoview-test";
    fs::remove_all(target);

    // Silent, into a folder of its own in the suite's prefix.
    e2e::LaunchOptions options;
    options.arguments = { "/S", "/D=C:\\logoview-test" };
    pid_t setup = wine().start(installer.string(), options);
    auto code = x().wait_exit(setup, std::chrono::seconds(120));
    ASSERT_TRUE(code) << "the installer did not end";
    ASSERT_EQ(*code, 0) << x().output(setup);

    std::set<std::string> installed = files_under(target);
    for (auto const& file : package_files)
        EXPECT_TRUE(installed.contains(file)) << file << " is not installed";
    expect_licences(target);
    EXPECT_TRUE(installed.contains("Uninstall.exe"));

    // The Start-menu entry.
    std::vector<fs::path> shortcuts;
    for (auto const& entry : fs::recursive_directory_iterator(wine().prefix() + "/drive_c", fs::directory_options::skip_permission_denied)) {
        if (entry.path().filename() == "logoview.lnk")
            shortcuts.push_back(entry.path());
    }
    ASSERT_EQ(shortcuts.size(), 1u);
    EXPECT_NE(shortcuts.front().string().find("Start Menu/Programs/logoview/"), std::string::npos) << shortcuts.front();

    // The installed program, started in its folder, shows its window with
    // the sample logo beside it and no report.
    pid_t pid = start((target / "logoview.exe").string(), {}, target.string());
    wine::Win32Window main = main_window();
    for (auto const& window : wine().windows())
        EXPECT_NE(window.class_name, "#32770") << "a report came up: " << window.caption;
    std::uint32_t const face = button_face();
    imaging::Picture const logo = imaging::decode_png(read_file(target / "img/logo.png"));
    bool soft = false;
    bool clear = false;
    bool solid = false;
    auto const alpha = [&](std::uint32_t x, std::uint32_t y) { return logo.has_alpha ? logo.channel8(x, y, 3) : std::uint8_t(255); };
    for (std::uint32_t y = 0; y < logo.height; ++y) {
        for (std::uint32_t x = 0; x < logo.width; ++x) {
            std::uint8_t const a = alpha(x, y);
            soft |= a > 0 && a < 255;
            clear |= a == 0;
            solid |= a == 255;
        }
    }
    bool const blend = soft || (clear && solid);
    int client_x = 0;
    int client_y = 0;
    e2e::Image image = capture_painted(main, client_x, client_y);
    expect_upper_part(image, client_x, client_y, face, [&](int x, int y) -> std::optional<std::uint32_t> {
        if (std::uint32_t(x) >= logo.width || std::uint32_t(y) >= logo.height)
            return std::nullopt;
        Rgba const c { logo.channel8(std::uint32_t(x), std::uint32_t(y), 0), logo.channel8(std::uint32_t(x), std::uint32_t(y), 1),
            logo.channel8(std::uint32_t(x), std::uint32_t(y), 2), alpha(std::uint32_t(x), std::uint32_t(y)) };
        return blend ? blended(c, face) : opaque(c);
    });
    close_and_expect_exit_code_0(main, pid);

    // The uninstaller runs from a copy of itself and removes everything.
    options.arguments = { "/S" };
    pid_t remove = wine().start((target / "Uninstall.exe").string(), options);
    EXPECT_TRUE(x().wait_exit(remove, std::chrono::seconds(120)));
    EXPECT_TRUE(x().wait_until([&] { return !fs::exists(target) && !fs::exists(shortcuts.front()); }, std::chrono::seconds(60)))
        << "left behind: " << ::testing::PrintToString(fs::exists(target) ? files_under(target) : std::set<std::string> {})
        << (fs::exists(shortcuts.front()) ? " and the Start-menu entry" : "");
}
