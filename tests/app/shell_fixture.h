// A started application on the headless back end with the program's main
// window created from its stored layout.
#pragma once

#include "app/application.h"
#include "app/debug_log.h"
#include "platform/headless/headless.h"
#include "tests/support/files.h"
#include "tests/support/png_builder.h"
#include "tests/support/resources.h"
#include "tests/support/system.h"
#include "ui/form1.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Death tests start this program again to run the test up to the statement
// that should end the process, as they always do on Windows; the same form
// here, so that both run the same way.
inline void rerun_death_tests()
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
}

// The shell's tests run on the headless back end, chosen as the program
// chooses its own: before anything else of the window system is called.
inline bool const s_headless_backend_chosen = [] {
    platform::use_backend(platform::headless::make_backend());
    return true;
}();

// Puts back the process-wide state that a test of the shell may change, so
// that the next test starts as the program does.
inline void restore_shell_globals()
{
    Form1 = nullptr;
    RequireDerivedFormResource = false;
    platform::use_backend(platform::headless::make_backend());
    platform::headless::set_idle_handler(nullptr);
    platform::headless::reset_dialogs();
    platform::headless::fail_blended_bitmaps({});
}

// A private folder, the working directory for the time of a test (so that a
// logo lying around never reaches the main window), holding the diagnostic
// log. The log is named by the program's variable, so an application object
// made during the test picks it up as the program would. A death test's
// second run of the test takes the folder of the first, named by the
// variable it inherits, so that both see one log.
class WorkFolder {
public:
    WorkFolder()
        : m_variable(debug_log::variable_name(application_title_from_path(platform::module_path())))
    {
        auto const inherited = platform::environment_variable(m_variable);
        m_owned = GTEST_FLAG_GET(internal_run_death_test).empty() || !inherited;
        m_path = m_owned ? test_support::make_temp_folder("logoview-test") : test_support::path_from_utf8(*inherited).parent_path();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_path);
        test_support::set_environment(m_variable, test_support::utf8(log()));
        debug_log::set_file(log());
    }
    ~WorkFolder()
    {
        test_support::set_environment(m_variable, std::nullopt);
        debug_log::set_file(std::nullopt);
        std::filesystem::current_path(m_previous);
        if (m_owned)
            std::filesystem::remove_all(m_path);
    }

    std::filesystem::path const& path() const { return m_path; }
    std::filesystem::path log() const { return m_path / "log.txt"; }

    std::vector<std::string> log_lines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(log());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    std::string m_variable;
    bool m_owned { true };
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rerun_death_tests();
        platform::headless::reset_dialogs();
        RequireDerivedFormResource = true;
        m_application = std::make_unique<TApplication>();
        m_application->Initialize();
    }

    void TearDown() override
    {
        m_application.reset();
        restore_shell_globals();
    }

    TApplication& application() { return *m_application; }
    WorkFolder const& work_folder() const { return m_folder; }

    // Creates Form1 and shows it, as running the application does.
    void show_main_window()
    {
        m_application->CreateForm<TForm1>(Form1);
        Form1->Show();
        platform::backend().process_messages();
    }

    platform::Window* window() const { return Form1->handle(); }
    std::uint32_t pixel(int x, int y) const { return platform::headless::pixel(window(), x, y); }

    // Puts the PNG into the upper picture area and lets the window repaint.
    void show_logo(png_builder::Bytes const& png)
    {
        Form1->Image1->Picture().load_from_graphic_data("TPortableNetworkGraphic", png);
        platform::backend().process_messages();
    }

private:
    WorkFolder m_folder;
    std::unique_ptr<TApplication> m_application;
};

using png_builder::Rgba;

inline png_builder::Bytes picture_png(std::uint32_t width, std::uint32_t height, bool alpha,
    std::function<Rgba(std::uint32_t, std::uint32_t)> const& colour_at)
{
    return png_builder::picture(width, height, alpha, colour_at);
}

inline png_builder::Bytes rgba_png(std::uint32_t width, std::uint32_t height, std::function<Rgba(std::uint32_t, std::uint32_t)> const& colour_at)
{
    return picture_png(width, height, true, colour_at);
}

inline png_builder::Bytes rgb_png(std::uint32_t width, std::uint32_t height, std::function<Rgba(std::uint32_t, std::uint32_t)> const& colour_at)
{
    return picture_png(width, height, false, colour_at);
}

inline std::uint32_t rgb(Rgba c)
{
    return std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2];
}
