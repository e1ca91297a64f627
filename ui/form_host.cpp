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
    if (!s_host)
        throw;
    s_host->HandleException(sender);
}
