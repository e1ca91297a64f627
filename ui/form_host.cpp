#include "form_host.h"

namespace {
FormHost* s_host { nullptr };
}

void set_form_host(FormHost* host)
{
    s_host = host;
}

FormHost* form_host()
{
    return s_host;
}

void handle_exception(TObject* sender)
{
    // Without an application object there is no one to report to.
    if (s_host)
        s_host->HandleException(sender);
}
