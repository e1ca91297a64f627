// FIXME: an interim error report until the full one lands (report flags,
// diagnostic log, the uncaught-error details); this file is replaced whole.
#include "application.h"

#include "ui/exception.h"

#include <cstdio>

void TApplication::HandleException(TObject*)
{
    std::string text;
    try {
        throw;
    } catch (EAbort const&) {
        return;
    } catch (Exception const& error) {
        text = error.message();
    } catch (platform::Error const& error) {
        text = error.message;
    } catch (...) {
        return;
    }
    if (!text.empty() && text.back() != '.')
        text += '.';
    if (m_terminated || !m_initialized) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    std::string const dialog_text
        = text + "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";
    if (platform::show_error_dialog(platform::active_window(), Title(), dialog_text) == platform::DialogAnswer::Abort)
        halt_program(0);
}

void ExceptionOccurred(std::exception_ptr error)
{
    if (!Application || !error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (...) {
        Application->HandleException(nullptr);
    }
}
