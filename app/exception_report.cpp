// The application-wide error report: what HandleException logs and shows for
// an error that escaped an event handler, and the hook for errors that no
// guard caught.
#include "app/application.h"
#include "app/debug_log.h"
#include "ui/exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

enum class ThrownKind {
    Abort,    // EAbort and its descendants: dropped without a word
    Error,    // an error object with a message
    Strange,  // anything else that was thrown; logged, shown nowhere
};

// What the report needs to know of a thrown object.
struct Thrown {
    ThrownKind kind { ThrownKind::Strange };
    std::string class_name;
    std::string message;
    // Where the error was raised and the return addresses above it; for an
    // object that recorded none, the stack where it is being handled.
    std::vector<void*> stack;
};

std::string demangled(char const* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

// Looks at a thrown object. Our own errors carry their class name and stack;
// other standard errors and back-end failures count as errors too, with the
// text they carry.
Thrown examine(std::exception_ptr error)
{
    Thrown thrown;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (Exception const& e) {
            thrown.kind = dynamic_cast<EAbort const*>(&e) ? ThrownKind::Abort : ThrownKind::Error;
            thrown.class_name = e.class_name();
            thrown.message = e.message();
            thrown.stack = e.stack();
        } catch (std::exception const& e) {
            thrown.kind = ThrownKind::Error;
            thrown.class_name = demangled(typeid(e).name());
            thrown.message = e.what();
        } catch (platform::Error const& e) {
            thrown.kind = ThrownKind::Error;
            thrown.class_name = "platform::Error";
            thrown.message = e.message;
        } catch (...) {
            std::type_info const* type = abi::__cxa_current_exception_type();
            thrown.class_name = type ? demangled(type->name()) : "?";
        }
    }
    if (thrown.stack.empty())
        thrown.stack = platform::capture_stack(1);
    return thrown;
}

// The message with a full stop, unless it is empty or has one already.
std::string report_text(std::string const& message)
{
    if (message.empty() || message.ends_with('.'))
        return message;
    return message + '.';
}

std::string dialog_text(std::string const& message)
{
    return report_text(message) + "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";
}

} // namespace

platform::Window* TApplication::report_owner() const
{
    if (platform::Window* active = platform::backend().active_window())
        return active;
    if (m_main_form && m_main_form->handle())
        return m_main_form->handle();
    return m_application_window;
}

void TApplication::HandleException(TObject* sender)
{
    std::exception_ptr const error = std::current_exception();
    if (m_report_in_progress) {
        // An error while the report is open (from a handler that ran in the
        // dialog's loop, or from the report itself): no second dialog.
        debug_log::write_line(
            "TApplication.HandleException: there was another exception during showing the first exception");
        m_halting = true;
        debug_log::write_stack_trace(examine(error).stack);
        halt_program(0);
    }
    m_report_in_progress = true;
    try {
        report(error);
    } catch (...) {
        HandleException(sender);
    }
    m_report_in_progress = false;
}

void TApplication::report(std::exception_ptr const& error)
{
    Thrown const thrown = examine(error);
    if (thrown.kind == ThrownKind::Abort)
        return;
    if (!m_reports_off) {
        if (thrown.kind == ThrownKind::Strange)
            debug_log::write_line("TApplication.HandleException Strange Exception ");
        else
            debug_log::write_line("TApplication.HandleException " + thrown.message);
        debug_log::write_stack_trace(thrown.stack);
    }
    // Nothing in this program takes the mouse capture (no control drags or
    // tracks the mouse), so there is no capture to cancel here.
    if (thrown.kind == ThrownKind::Strange || m_reports_off)
        return;
    if (m_terminated || !m_initialized)
        return;
    platform::Report const dialog { Title(), dialog_text(thrown.message), { "&OK", "Abort" },
        static_cast<int>(ReportAnswer::Ok), static_cast<int>(ReportAnswer::Ok) };
    if (platform::backend().show_report(report_owner(), dialog) == static_cast<int>(ReportAnswer::Abort)) {
        m_reports_off = true;
        m_halting = true;
        halt_program(0);
    }
}

void ExceptionOccurred(std::exception_ptr error)
{
    static bool s_running = false;
    debug_log::write_line("[FORMS] ExceptionOccurred ");
    if (s_running || (Application && Application->halting()))
        platform::exit_process(0);
    s_running = true;
    if (!error) {
        debug_log::write_line("  Sender=nil");
    } else {
        Thrown const thrown = examine(error);
        debug_log::write_line("  Sender=" + thrown.class_name);
        if (thrown.kind != ThrownKind::Strange) {
            debug_log::write_line("  Exception=" + thrown.message);
            debug_log::write_stack_trace(thrown.stack);
        }
    }
    if (Application) {
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (...) {
                Application->HandleException(nullptr);
            }
        } else {
            Application->HandleException(nullptr);
        }
    }
    s_running = false;
}
