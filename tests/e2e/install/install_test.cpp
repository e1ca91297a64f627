// Installing: `cmake --install` into a staging folder lays out the program,
// its desktop entry and AppStream metadata, theme icons, manual pages,
// copyright and changelog, the same under any prefix, each valid to the
// checker a distribution runs on it, and programs hardened as Debian builds
// them; the Debian package passes lintian, installs with apt-get, the
// installed program shows its window, and removing the package leaves
// nothing behind. Installing changes the system, so that test runs only as
// root with LOGOVIEW_INSTALL_TEST=1.

// GoogleTest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "imaging/png_decoder.h"
#include "tests/e2e/x_session.h"
#include "tests/support/files.h"
#include "ui/icon.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using test_support::run_command;
using test_support::read_file;
using test_support::TempFolder;

std::string quoted(fs::path const& path) { return "'" + path.string() + "'"; }

// What is installed, relative to the prefix /usr.
std::vector<std::string> const s_icon_sizes { "16", "32", "48", "64", "128", "256" };

std::string const s_app_id = LOGOVIEW_APP_ID;
std::string const s_desktop_entry = "share/applications/" + s_app_id + ".desktop";
std::string const s_metainfo = "share/metainfo/" + s_app_id + ".metainfo.xml";

std::set<std::string> expected_files()
{
    std::set<std::string> files { "bin/logoview", "bin/logoview-png", s_desktop_entry, s_metainfo,
        "share/man/man1/logoview.1.gz", "share/man/man1/logoview-png.1.gz", "share/doc/logoview/copyright",
        "share/doc/logoview/changelog.gz" };
    for (auto const& size : s_icon_sizes)
        files.insert("share/icons/hicolor/" + size + "x" + size + "/apps/logoview.png");
    return files;
}

// The keys of the [Desktop Entry] group.
std::map<std::string, std::string> desktop_entry(fs::path const& path)
{
    std::map<std::string, std::string> keys;
    std::ifstream file(path);
    std::string line;
    bool in_group = false;
    while (std::getline(file, line)) {
        if (line.starts_with('['))
            in_group = line == "[Desktop Entry]";
        else if (auto equals = line.find('='); in_group && equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

// Installs this build into the staging folder under prefix, as a package
// build does (DESTDIR); the files installed, relative to the prefix.
std::set<std::string> install(fs::path const& stage, std::string const& prefix)
{
    auto const installed = run_command("DESTDIR=" + quoted(stage) + " " + quoted(CMAKE_COMMAND) + " --install "
        + quoted(LOGOVIEW_BUILD_DIR) + " --prefix " + prefix);
    EXPECT_EQ(installed.exit_code, 0) << installed.output;
    std::set<std::string> files;
    for (auto const& entry : fs::recursive_directory_iterator(stage))
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), stage / fs::path(prefix).relative_path()).string());
    return files;
}

// This build installed into a staging folder, under the prefix /usr.
class InstallTree : public ::testing::Test {
protected:
    TempFolder const m_stage { "logoview-install" };
    std::set<std::string> const m_files { install(m_stage.path(), "/usr") };
    fs::path const usr { m_stage.path() / "usr" };
};

} // namespace

// A distribution's packaging chooses the prefix: the same files go under
// any, and nowhere else.
TEST(InstallPrefix, HoldsTheSameFilesUnderAnyPrefix)
{
    for (char const* prefix : { "/usr/local", "/opt/logoview" }) {
        TempFolder const stage("logoview-prefix");
        EXPECT_EQ(install(stage.path(), prefix), expected_files()) << prefix;
    }
}

TEST_F(InstallTree, LaysOutProgramDesktopEntryIconsAndManualPages)
{
    EXPECT_EQ(m_files, expected_files());

    for (char const* program : { "bin/logoview", "bin/logoview-png" })
        EXPECT_NE(fs::status(usr / program).permissions() & fs::perms::others_exec, fs::perms::none) << program;

    // The entry is named after the program's id, the app_id of its Wayland
    // windows, and names the application title, which its X11 windows
    // carry in WM_CLASS.
    auto const entry = desktop_entry(usr / s_desktop_entry);
    EXPECT_EQ(entry.at("Type"), "Application");
    EXPECT_EQ(entry.at("Name"), "logoview");
    EXPECT_EQ(entry.at("Exec"), "logoview");
    EXPECT_EQ(entry.at("Icon"), "logoview");
    EXPECT_EQ(entry.at("StartupWMClass"), "logoview");
    EXPECT_TRUE(entry.contains("Keywords"));
    auto const validated = run_command("desktop-file-validate " + quoted(usr / s_desktop_entry));
    EXPECT_EQ(validated.exit_code, 0) << validated.output;
    EXPECT_EQ(validated.output, "");

    // The AppStream metadata names the same id and launches that entry; the
    // validator finds no error and no warning (notes below those pass).
    std::string const metainfo = test_support::read_text(usr / s_metainfo);
    EXPECT_NE(metainfo.find("<id>" + s_app_id + "</id>"), std::string::npos) << metainfo;
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + s_app_id + ".desktop</launchable>"), std::string::npos)
        << metainfo;
    auto const appstream = run_command("appstreamcli validate --no-net --explain " + quoted(usr / s_metainfo));
    EXPECT_EQ(appstream.exit_code, 0) << appstream.output;
    for (char const* severity : { "\nE: ", "\nW: " })
        EXPECT_EQ(("\n" + appstream.output).find(severity), std::string::npos) << appstream.output;

    // The copyright in Debian's machine-readable format, with the licence's
    // text; the changelog in Debian's format, its newest entry this version.
    std::string const copyright = test_support::read_text(usr / "share/doc/logoview/copyright");
    EXPECT_TRUE(copyright.starts_with("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    EXPECT_NE(copyright.find("Files: *\nCopyright: 2026 The logoview developers\nLicense: Expat\n"), std::string::npos);
    EXPECT_NE(copyright.find("\n The above copyright notice and this permission notice shall be included in all\n"),
        std::string::npos) << copyright;
    auto const changes = run_command("gzip -dc " + quoted(usr / "share/doc/logoview/changelog.gz")
        + " | dpkg-parsechangelog -l - -S Version");
    EXPECT_EQ(changes.exit_code, 0) << changes.output;
    EXPECT_EQ(changes.output, std::string(LOGOVIEW_VERSION) + "\n");

    // Each theme icon holds the group's image of its size, pixel for pixel.
    TIcon group;
    group.load_from_resource_name("MAINICON");
    ASSERT_EQ(group.entries().size(), s_icon_sizes.size());
    for (std::size_t i = 0; i < group.entries().size(); ++i) {
        int const size = group.entries()[i].width;
        SCOPED_TRACE(std::to_string(size) + " pixels");
        auto const png = read_file(usr / "share/icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size))
            / "apps/logoview.png");
        auto const expected = group.image(i);
        ASSERT_TRUE(expected);
        auto const picture = imaging::decode_png(png);
        ASSERT_EQ(picture.width, std::uint32_t(size));
        ASSERT_EQ(picture.height, std::uint32_t(size));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                std::uint32_t const argb = std::uint32_t(picture.channel8(x, y, 3)) << 24
                    | picture.channel8(x, y, 0) << 16 | picture.channel8(x, y, 1) << 8 | picture.channel8(x, y, 2);
                ASSERT_EQ(argb, expected->argb[y * size + x]) << x << "," << y;
            }
    }

    // The manual pages are compressed and format without a warning.
    struct Page {
        char const* file;
        std::vector<char const*> mentions;
    };
    Page const pages[] = {
        { "logoview.1.gz", { ".TH LOGOVIEW 1", "\\-\\-debug\\-log=", "logoview_debuglog", "img/logo.png", ".B 0", ".B 217" } },
        { "logoview-png.1.gz", { ".TH LOGOVIEW-PNG 1", "\\-\\-pam", "noalpha" } },
    };
    for (auto const& page : pages) {
        SCOPED_TRACE(page.file);
        fs::path const path = usr / "share/man/man1" / page.file;
        auto const text = run_command("gzip -dc " + quoted(path));
        ASSERT_EQ(text.exit_code, 0) << text.output;
        for (char const* mention : page.mentions)
            EXPECT_NE(text.output.find(mention), std::string::npos) << mention;
        auto const formatted = run_command("gzip -dc " + quoted(path) + " | LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8");
        EXPECT_EQ(formatted.exit_code, 0);
        EXPECT_EQ(formatted.output, "");
    }
}

// Both programs pass hardening-check: position independent, stack
// protected, fortified, read-only relocations bound at start
// (LOGOVIEW_HARDENING_CHECK_SKIPS: what it is not to check, and why, in
// the CMake file).
TEST_F(InstallTree, ProgramsAreHardenedAsDebianBuildsThem)
{
    if (!LOGOVIEW_HARDENED)
        GTEST_SKIP() << "this build takes no hardening flags: it is not optimised, or has sanitizers or no dpkg-buildflags";
    auto const checked = run_command("hardening-check " LOGOVIEW_HARDENING_CHECK_SKIPS " " + quoted(usr / "bin/logoview")
        + " " + quoted(usr / "bin/logoview-png"));
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

namespace {

// Makes this build's Debian package in folder; its path.
fs::path make_package(fs::path const& folder)
{
    auto const built = run_command(quoted(CPACK_COMMAND) + " -G DEB --config "
        + quoted(fs::path(LOGOVIEW_BUILD_DIR) / "CPackConfig.cmake") + " -B " + quoted(folder));
    EXPECT_EQ(built.exit_code, 0) << built.output;
    fs::path deb;
    if (!fs::is_directory(folder))
        return deb;
    for (auto const& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".deb")
            deb = entry.path();
    EXPECT_FALSE(deb.empty()) << built.output;
    EXPECT_TRUE(deb.filename().string().starts_with("logoview_")) << deb;
    return deb;
}

} // namespace

// What the distribution's own checker finds in the package: no error and no
// warning (the notes below those pass).
TEST(DebianPackage, PassesLintian)
{
    TempFolder const work("logoview-lintian");
    fs::path const deb = make_package(work.path());
    ASSERT_FALSE(deb.empty());
    auto const checked = run_command("lintian --fail-on error,warning " + quoted(deb));
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

namespace {

bool package_installed()
{
    return run_command("dpkg-query -W -f='${Status}' logoview").output == "install ok installed";
}

// Removes the package at the end of the scope if it is still there, whatever
// happened meanwhile.
struct PackageRemover {
    ~PackageRemover()
    {
        if (package_installed())
            run_command("DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 purge -y logoview");
    }
};

} // namespace

TEST(DebianPackage, InstallsStartsAndRemovesWithoutLeftovers)
{
    char const* allowed = std::getenv("LOGOVIEW_INSTALL_TEST");
    if (geteuid() != 0 || !allowed || std::string(allowed) != "1")
        GTEST_SKIP() << "installs a package on this system: runs only as root with LOGOVIEW_INSTALL_TEST=1";
    if (package_installed())
        GTEST_SKIP() << "logoview is installed already; leaving the system as it is";

    TempFolder const work("logoview-install");
    fs::path const deb = make_package(work.path() / "package");
    ASSERT_FALSE(deb.empty());
    // The C++ library and zlib, shared as the system has them; the X
    // protocol library and its RENDER part, not the X client library on top;
    // the Wayland client library and xkbcommon; FreeType and fontconfig for
    // the report; sd-bus for assistive technology.
    auto const depends = run_command("dpkg-deb -f " + quoted(deb) + " Depends");
    for (char const* package :
        { "libstdc++6", "zlib1g", "libxcb1", "libxcb-render0", "libwayland-client0", "libxkbcommon0", "libfreetype6", "libfontconfig1",
             "libsystemd0" })
        EXPECT_NE(depends.output.find(package), std::string::npos) << package << " in " << depends.output;
    EXPECT_EQ(depends.output.find("libx11-6"), std::string::npos) << depends.output;

    PackageRemover remover;
    auto const installed = run_command("DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y "
        "--no-install-recommends " + quoted(deb));
    ASSERT_EQ(installed.exit_code, 0) << installed.output;
    ASSERT_TRUE(package_installed());

    auto const listed = run_command("dpkg -L logoview");
    ASSERT_EQ(listed.exit_code, 0) << listed.output;
    std::vector<fs::path> package_files;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);)
        if (fs::is_regular_file(line))
            package_files.push_back(line);
    std::set<std::string> names;
    for (auto const& file : package_files)
        names.insert(fs::relative(file, "/usr").string());
    EXPECT_EQ(names, expected_files());

    // The installed program, started where img/logo.png lies, shows its
    // window with the class the desktop entry names.
    {
        e2e::XSession session;
        fs::create_directories(work.path() / "run/img");
        fs::copy_file(fs::path(LOGOVIEW_SOURCE_DIR) / "img/logo.png", work.path() / "run/img/logo.png");
        e2e::LaunchOptions options;
        options.working_directory = (work.path() / "run").string();
        pid_t pid = session.launch("/usr/bin/logoview", options);
        ::Window window = session.wait_for_window("Form1", pid);
        EXPECT_EQ(session.class_hint(window), (std::pair<std::string, std::string>("logoview", "logoview")));
        EXPECT_EQ(desktop_entry("/usr/" + s_desktop_entry).at("StartupWMClass"), "logoview");
        EXPECT_TRUE(session.wait_until([&] { return session.property32(window, "_NET_WM_ICON").has_value(); }));
        session.send_delete_window(window);
        EXPECT_EQ(session.wait_exit(pid), 0) << session.output(pid);
    }

    auto const removed = run_command("DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 remove -y logoview");
    ASSERT_EQ(removed.exit_code, 0) << removed.output;
    EXPECT_FALSE(package_installed());
    EXPECT_EQ(run_command("dpkg-query -W -f='${Status}' logoview").output.find("config-files"), std::string::npos)
        << "no configuration files stay behind";
    for (auto const& file : package_files)
        EXPECT_FALSE(fs::exists(file)) << file;
}
