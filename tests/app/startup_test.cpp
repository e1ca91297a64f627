// Start-up, the main window's creation from its layout, and the ways the
// program ends.
#include "shell_fixture.h"

#include "app/program.h"
#include "ui/exception.h"

#include <optional>

namespace {

using platform::headless::info;

// What the main window's constructor saw of the application around it.
struct Construction {
    bool layouts_required { false };
    bool initialized { false };
    bool form1_is_this { false };
    // Stays -1 when a constructor did not count the windows, as in FailingForm, which fills in
    // form1_is_this alone.
    int windows { -1 };
    bool only_application_window { false };
};
// Written by the constructors below and read after CreateForm or run_program has returned, when
// the form itself may be gone. Empty means that neither constructor body ran, so it has to be
// reset between tests.
std::optional<Construction> s_seen;

// Its body runs once TForm1's own constructor has finished, so the record shows the state with the
// form built but CreateForm not yet returned. At that point the form has no window of its own: the
// application's is the only one.
class ProbeForm : public TForm1 {
public:
    explicit ProbeForm(TComponent* owner)
        : TForm1(owner)
    {
        auto windows = platform::headless::windows();
        // The order inside the conditions matters: Application is tested before it is used, and
        // the size before windows[0], so a missing application or an empty list is recorded as
        // false.
        s_seen = Construction {
            RequireDerivedFormResource,
            Application && Application->initialized(),
            Form1 == this,
            static_cast<int>(windows.size()),
            windows.size() == 1 && info(windows[0]).application_window,
        };
    }
};

// Throws after the TForm1 part is complete, so that part is destroyed again while the error
// travels out to CreateForm.
class FailingForm : public TForm1 {
public:
    explicit FailingForm(TComponent* owner)
        : TForm1(owner)
    {
        s_seen = Construction {};
        // Noted before the throw: a null Form1 afterwards proves that the reference was cleared
        // only if it had been set by now.
        s_seen->form1_is_this = Form1 == this;
        throw EAbort("construction failed");
    }
};

platform::Window* application_window()
{
    for (auto* window : platform::headless::windows()) {
        if (info(window).application_window)
            return window;
    }
    return nullptr;
}

// Plays the user: once the program waits, closes the given window.
void close_when_idle(std::function<platform::Window*()> target)
{
    // The target is called at idle time, not here, because Form1 is still null when the tests
    // register it. It is captured by value since the handler outlives this call.
    platform::headless::set_idle_handler([target] { platform::headless::post_close_request(target()); });
}

// Holds no application, unlike ShellTest: run_program provides one while it runs, and Application
// is null again once it returns.
class MainBodyTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        s_seen.reset();
        restore_shell_globals();
    }
};

} // namespace

TEST(ApplicationTitle, FileNameWithoutFolderAndExtension)
{
    // A slash, a backslash and a colon each end the folder part, and only the last dot of what
    // remains starts the extension: name.tar.gz gives name.tar, while the dot in /opt/v1.2/viewer
    // cuts nothing.
    struct Case {
        char const* path;
        char const* title;
    } const cases[] = {
        { "C:\\Tools\\viewer.exe", "viewer" },
        { "my.viewer.exe", "my.viewer" },
        { "/usr/bin/logoview", "logoview" },
        { "a:b", "b" },
        { "noext", "noext" },
        { "/opt/v1.2/viewer", "viewer" },
        { "/home/x/dir.d/name.tar.gz", "name.tar" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(application_title_from_path(c.path), c.title) << c.path;
}

TEST_F(MainBodyTest, StartsInOrderAndEndsWithZeroWhenTheMainWindowCloses)
{
    // Has to be set before run_program, which does not return until the window is closed.
    close_when_idle([] { return Form1->handle(); });
    int exit_code = run_program([] { Application->CreateForm<ProbeForm>(Form1); });

    EXPECT_EQ(exit_code, 0);
    ASSERT_TRUE(s_seen);
    EXPECT_TRUE(s_seen->layouts_required);
    EXPECT_TRUE(s_seen->initialized);
    EXPECT_TRUE(s_seen->form1_is_this);
    EXPECT_TRUE(s_seen->only_application_window) << s_seen->windows << " windows";
    EXPECT_EQ(Application, nullptr);
    EXPECT_TRUE(platform::headless::windows().empty());
}

TEST_F(MainBodyTest, CloseRequestToTheApplicationWindowEndsTheProgram)
{
    close_when_idle(application_window);
    EXPECT_EQ(run_program([] { Application->CreateForm<TForm1>(Form1); }), 0);
}

TEST_F(MainBodyTest, MissingLayoutEndsWith217)
{
    // Takes effect by existing, so it needs a name: a temporary would be gone before the form is
    // created. No idle handler is needed here, as creation fails before the loop waits.
    test_support::ResourceTable const none;
    EXPECT_EQ(run_program([] { Application->CreateForm<TForm1>(Form1); }), 217);
    EXPECT_EQ(Form1, nullptr);
}

TEST_F(ShellTest, MissingLayoutFailsWithItsMessageAndClearsTheReference)
{
    test_support::ResourceTable const none;
    try {
        application().CreateForm<TForm1>(Form1);
        FAIL() << "no error";
    } catch (EResNotFound const& error) {
        EXPECT_EQ(error.message(),
            "Form resource TForm1 not found. For resourceless forms CreateNew constructor must be used. See the global "
            "variable RequireDerivedFormResource.");
    }
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(application().MainForm(), nullptr);
    // The one window left is the application's.
    EXPECT_EQ(platform::headless::windows().size(), 1u);
}

TEST_F(ShellTest, WithoutTheSwitchAMissingLayoutGivesTheBuiltInDefaults)
{
    test_support::ResourceTable const none;
    // Undoes what SetUp switched on, and must do so before CreateForm.
    RequireDerivedFormResource = false;
    application().CreateForm<TForm1>(Form1);
    ASSERT_NE(Form1, nullptr);
    // The images come from the layout, so without one they stay null.
    EXPECT_EQ(Form1->Image1, nullptr);
    EXPECT_TRUE(Form1->caption().empty());
}

TEST_F(ShellTest, FailedConstructionClearsTheReference)
{
    EXPECT_THROW(application().CreateForm<FailingForm>(Form1), EAbort);
    ASSERT_TRUE(s_seen);
    EXPECT_TRUE(s_seen->form1_is_this);
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(application().MainForm(), nullptr);
    // ShellTest's TearDown leaves s_seen alone. If the assertion above ends the test early, there
    // is nothing to reset.
    s_seen.reset();
}

TEST_F(ShellTest, MainWindowIsBuiltFromItsLayoutAndCreatedHidden)
{
    application().CreateForm<TForm1>(Form1);
    ASSERT_EQ(application().MainForm(), Form1);
    EXPECT_EQ(Form1->name(), "Form1");
    ASSERT_NE(Form1->Image1, nullptr);
    ASSERT_NE(Form1->Image2, nullptr);
    EXPECT_EQ(Form1->Image1->name(), "Image1");
    EXPECT_EQ(Form1->Image2->name(), "Image2");
    auto r1 = Form1->Image1->bounds_rect();
    auto r2 = Form1->Image2->bounds_rect();
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::array { r1.left, r1.top, r1.width(), r1.height() }), (std::array { 16, 16, 194, 192 }));
    EXPECT_EQ((std::array { r2.left, r2.top, r2.width(), r2.height() }), (std::array { 16, 224, 194, 186 }));
    EXPECT_EQ(Form1->Image1->Picture().graphic(), nullptr);
    ASSERT_NE(Form1->Image2->Picture().graphic(), nullptr);
    EXPECT_EQ(Form1->Image2->Picture().width(), 184u);
    EXPECT_EQ(Form1->Image2->Picture().height(), 181u);
    EXPECT_TRUE(Form1->OnShow);

    ASSERT_NE(window(), nullptr);
    auto state = info(window());
    EXPECT_EQ(state.caption, "Form1");
    // The window is not pulled onto the screen: with a client width of 248 it ends near -1199,
    // wholly left of zero.
    EXPECT_EQ(state.left, -1447);
    EXPECT_EQ(state.top, 192);
    EXPECT_EQ(state.client_width, 248);
    EXPECT_EQ(state.client_height, 424);
    EXPECT_FALSE(state.visible);
    EXPECT_EQ(state.owner, application().application_window());
    EXPECT_EQ(state.app_title, application().Title());
    EXPECT_EQ(info(application().application_window()).caption, application().Title());
}

TEST_F(ShellTest, OnShowRunsBeforeTheWindowIsOnScreenAndOnlyOnce)
{
    application().CreateForm<TForm1>(Form1);
    std::vector<bool> visible_in_handler;
    // Replaces whatever handler the form came with, so that one does not run in this test.
    Form1->OnShow = [&](TObject* sender) {
        EXPECT_EQ(sender, Form1);
        visible_in_handler.push_back(info(window()).visible);
    };
    close_when_idle([] { return Form1->handle(); });
    application().Run();
    EXPECT_EQ(visible_in_handler, std::vector<bool> { false });
    // Terminating leaves the window up; it goes when the program ends.
    EXPECT_TRUE(application().Terminated());
    EXPECT_TRUE(info(window()).visible);
    // Showing a window that is already visible must not call the handler again.
    Form1->Show();
    EXPECT_EQ(visible_in_handler.size(), 1u);
}

TEST_F(ShellTest, AnErrorInOnShowIsReportedAndTheWindowStillShows)
{
    application().CreateForm<TForm1>(Form1);
    Form1->OnShow = [](TObject*) { throw EAbort("silent"); };
    Form1->Show();
    EXPECT_TRUE(info(window()).visible);
}

TEST_F(ShellTest, AnErrorInAPassOfTheLoopIsCaughtAndTheLoopGoesOn)
{
    application().CreateForm<TForm1>(Form1);
    int waits = 0;
    // The first wait throws, making waits 1; the loop catches it and waits again, making waits 2,
    // and that call asks for the close. Were the error to end the loop, waits would stay at 1.
    platform::headless::set_idle_handler([&] {
        if (++waits == 1)
            throw EAbort("silent");
        platform::headless::post_close_request(window());
    });
    application().Run();
    EXPECT_EQ(waits, 2);
    EXPECT_TRUE(application().Terminated());
}

TEST_F(ShellTest, UnknownPictureClassLeavesTheAreaEmpty)
{
    application().CreateForm<TForm1>(Form1);
    std::string const name = "TNoSuchGraphic";
    // The stored form is a length byte, the class name, a four-byte length with its low byte
    // first, and the data: 1 + 14 + 4 + 3 = 22 bytes here.
    std::vector<std::uint8_t> data { static_cast<std::uint8_t>(name.size()) };
    data.insert(data.end(), name.begin(), name.end());
    data.insert(data.end(), { 3, 0, 0, 0, 1, 2, 3 });
    LayoutObject record { "TImage", "Image1", { { "Picture.Data", data } }, {} };
    EXPECT_NO_THROW(Form1->Image1->apply_layout(record));
    EXPECT_EQ(Form1->Image1->Picture().graphic(), nullptr);

    // The length still says 3 but two bytes remain. Data of an unknown class is passed over, yet
    // it must be there in full.
    data.pop_back();
    LayoutObject cut_short { "TImage", "Image1", { { "Picture.Data", data } }, {} };
    EXPECT_THROW(Form1->Image1->apply_layout(cut_short), EReadError);
}
