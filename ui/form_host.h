// What the windows need from the application object that owns them. The
// application object installs itself here when it is created; ui/ knows it
// only through this interface.
#pragma once

#include "platform/platform.h"

#include <span>
#include <string>

class TObject;
class TForm;

class FormHost {
public:
    virtual ~FormHost() = default;
    // Reports the error currently being handled.
    virtual void HandleException(TObject* sender) = 0;
    virtual TForm* MainForm() const = 0;
    virtual void Terminate() = 0;
    // The application title: label of the taskbar entry.
    virtual std::string Title() const = 0;
    // The hidden window that owns every top-level window of the program.
    virtual platform::Window* application_window() const = 0;
    // The application icon's images for the window system; no list when the
    // program has no icon.
    virtual platform::IconImages icon_images() const = 0;
};

void set_form_host(FormHost* host);
FormHost* form_host();

// Passes the error being handled (call it inside a catch block) to the
// host's HandleException; without a host nothing happens.
void handle_exception(TObject* sender);

// Message delivery guard: runs one delivery of a window-system event; an
// error that escapes goes to the report with no sender and ends the delivery.
template<typename Delivery>
void deliver_guarded(Delivery&& delivery)
{
    try {
        delivery();
    } catch (...) {
        handle_exception(nullptr);
    }
}
