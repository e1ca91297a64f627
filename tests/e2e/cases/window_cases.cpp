// The main window in every environment: its title and size, the built-in
// picture and every logo case pixel by pixel, and the ways of closing it.
#include "environment_test.h"

namespace {

using namespace window_checks;

using Window = EnvironmentTest;

} // namespace

TEST_F(Window, TitleAndClientSize)
{
    pid_t pid = start();
    e2e::WindowId const main = env().main_window(pid);
    EXPECT_EQ(env().title(main), "Form1");
    EXPECT_EQ(env().client_size(main), (e2e::Size { client_width, client_height }));
    close_and_expect_exit_code_0(main, pid);
}

TEST_F(Window, ShowsTheBuiltInPictureOnTheButtonFace)
{
    pid_t pid = start();
    e2e::WindowId const main = env().main_window(pid);
    e2e::Image const image = capture_painted(main);
    expect_built_in_on_face(image, 0, 0, env().button_face());
    close_and_expect_exit_code_0(main, pid);
}

// ---------------------------------------------------------------------------
// Logos that load: no report, nothing logged, and the pixels of the upper
// picture area.

namespace {

class LogoDrawing : public EnvironmentTest, public ::testing::WithParamInterface<Logo> { };

} // namespace

TEST_P(LogoDrawing, UpperAreaShowsTheLogoClippedOnTheButtonFace)
{
    Logo const& logo = GetParam();
    write_logo(logo.file());
    std::uint32_t const face = env().button_face();
    pid_t pid = start();
    e2e::WindowId const main = env().main_window(pid);
    EXPECT_FALSE(env().find_report(pid)) << "a report came up";

    e2e::Image const image = capture_painted(main);
    expect_upper_part(image, 0, 0, face, [&](int x, int y) { return logo.at(x, y, face); });
    EXPECT_TRUE(log_lines().empty());
    close_and_expect_exit_code_0(main, pid);
}

INSTANTIATE_TEST_SUITE_P(Logos, LogoDrawing, ::testing::ValuesIn(logos), [](auto const& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// Every way of closing the main window ends the program with exit code 0.

namespace {

struct Way {
    char const* name;
    void (*close)(e2e::Environment& env, e2e::WindowId const& main);
};

Way const ways[] = {
    { "CloseBox", [](e2e::Environment& env, e2e::WindowId const& main) { env.request_close(main); } },
    { "AltF4",
        [](e2e::Environment& env, e2e::WindowId const& main) {
            env.bring_into_view(main);
            env.activate(main);
            env.key("alt+F4");
        } },
};

void PrintTo(Way const& way, std::ostream* out)
{
    *out << way.name;
}

class Closing : public EnvironmentTest, public ::testing::WithParamInterface<Way> { };

} // namespace

TEST_P(Closing, EndsWithExitCode0)
{
    pid_t pid = start();
    GetParam().close(env(), env().main_window(pid));
    expect_exit_code(pid, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, Closing, ::testing::ValuesIn(ways), [](auto const& test) { return std::string(test.param.name); });
