// TApplication: the application object. It starts the back end, creates the
// windows and owns them, runs the event loop until the main window closes,
// and reports every error that escapes an event handler.
#pragma once

#include "platform/platform.h"
#include "ui/component.h"
#include "ui/form.h"
#include "ui/form_host.h"
#include "ui/icon.h"

#include <concepts>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

class TApplication final : public TComponent, public FormHost, private platform::WindowListener {
public:
    // There is one application object at a time; it becomes Application.
    TApplication();
    // Destroys the windows, then the application window and the back end.
    ~TApplication() override;
    TApplication(TApplication const&) = delete;
    TApplication& operator=(TApplication const&) = delete;

    char const* class_name() const override { return "TApplication"; }

    // Starts the back end and creates the hidden application window; from
    // here on a reported error is shown in a dialog. Then loads the
    // application icon from the icon group MAINICON and gives it to the
    // application window; without the group there is no icon.
    void Initialize();

    // Creates a window of class T into reference. The reference is filled
    // before construction starts, so the window's own code can reach it, and
    // cleared again if construction fails; the error then travels on. The
    // first window created becomes the main window, with its system window
    // made at once, hidden.
    template<std::derived_from<TForm> T, typename Reference = T>
        requires std::derived_from<T, Reference>
    void CreateForm(Reference*& reference);

    // Shows the main window, then runs the event loop until terminated.
    void Run();
    // Ends the event loop; the exit code stays as it is.
    void Terminate() override;

    // Reports the error currently being handled; call it inside a catch
    // block. sender: where the error surfaced, or null.
    void HandleException(TObject* sender) override;

    // The stored title, else the executable's file name without folder and
    // extension.
    std::string Title() const override;
    TForm* MainForm() const override { return m_main_form; }
    platform::Window* application_window() const override { return m_application_window; }
    TIcon const& Icon() const { return m_icon; }
    platform::IconImages icon_images() const override { return m_icon_images; }
    bool Terminated() const { return m_terminated; }
    bool initialized() const { return m_initialized; }
    // Set when the error report ends the program; an error that then reaches
    // ExceptionOccurred ends the process at once.
    bool halting() const { return m_halting; }

private:
    void on_paint(platform::Canvas&) override { }
    void on_close_request() override;
    std::string accessible_name() const override { return Title(); }
    void adopt_form(std::unique_ptr<TForm> form, void const* storage);
    bool record_creating_form(void const* storage);
    void forget_creating_form(void const* storage);
    void report(std::exception_ptr const& error);
    // The report's owner: the active window, else the main window, else the
    // application window.
    platform::Window* report_owner() const;

    bool m_terminated { false };
    bool m_initialized { false };
    bool m_backend_started { false };
    bool m_destroying { false };
    bool m_show_main_form { true };
    std::string m_title;
    TIcon m_icon;
    platform::IconImages m_icon_images;
    platform::Window* m_application_window { nullptr };
    std::vector<std::unique_ptr<TForm>> m_forms;
    TForm* m_main_form { nullptr };
    // The window whose construction is under way, by its storage.
    void const* m_creating_form { nullptr };
    // Error report state: a report is running; the user answered Abort, so
    // nothing more is logged or shown; the report is ending the program.
    bool m_report_in_progress { false };
    bool m_reports_off { false };
    bool m_halting { false };
};

// The buttons of the error report, in their order.
enum class ReportAnswer {
    Ok,
    Abort,
};

// The application object while one exists.
extern TApplication* Application;

// The application title rule: the folder part ends at the last '\', '/' or
// ':'; the extension begins at the last '.' after that.
std::string application_title_from_path(std::string_view module_path);

// The last-resort hook for an error that no guard caught. The process ends
// afterwards.
void ExceptionOccurred(std::exception_ptr error);

// Ends the program at once with the exit code, running the same finalisation
// as the end of the main body: the application object and its windows, then
// the back end.
[[noreturn]] void halt_program(int exit_code);

template<std::derived_from<TForm> T, typename Reference>
    requires std::derived_from<T, Reference>
void TApplication::CreateForm(Reference*& reference)
{
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    void* storage = ::operator new(sizeof(T));
    reference = static_cast<T*>(storage);
    bool const recorded = record_creating_form(storage);
    std::unique_ptr<TForm> form;
    try {
        form.reset(::new (storage) T(this));
        form->load_layout();
    } catch (...) {
        reference = nullptr;
        if (recorded)
            forget_creating_form(storage);
        if (!form)
            ::operator delete(storage);
        form.reset();
        throw;
    }
    adopt_form(std::move(form), storage);
}
