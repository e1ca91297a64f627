// Every way of closing the Windows program's main window under Wine ends it
// with exit code 0.
#include "wine_fixture.h"

namespace {

struct Way {
    char const* name;
    void (*close)(wine::Session& session, wine::Win32Window const& main);
};

Way const ways[] = {
    { "AltF4",
        [](wine::Session& s, wine::Win32Window const& main) {
            wine::Win32Window const shown = s.bring_into_view(main);
            s.x().activate(shown.x11);
            s.x().key("alt+F4");
        } },
    { "CloseBox",
        [](wine::Session& s, wine::Win32Window const& main) {
            wine::Win32Window const shown = s.bring_into_view(main);
            s.x().send_delete_window(shown.x11);
        } },
    // What the taskbar entry sends.
    { "CloseRequestToApplicationWindow", [](wine::Session& s, wine::Win32Window const& main) { s.inspect({ "close", main.owner }); } },
};

void PrintTo(Way const& way, std::ostream* out)
{
    *out << way.name;
}

class Closing : public WineTest, public ::testing::WithParamInterface<Way> { };

} // namespace

TEST_P(Closing, EndsWithExitCode0)
{
    pid_t pid = start();
    GetParam().close(wine(), main_window());
    expect_exit_code(pid, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, Closing, ::testing::ValuesIn(ways), [](auto const& test) { return std::string(test.param.name); });
