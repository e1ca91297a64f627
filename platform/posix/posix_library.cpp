/*
 * Opens a shared library with dlopen and finds its functions by name; a failure at either step
 * throws an Error that begins with the caller's own description.
 */
#include "platform/platform.h"
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <utility>

namespace platform {

SharedLibrary::SharedLibrary(char const* name, std::string what)
    : m_handle(dlopen(name, RTLD_LAZY | RTLD_LOCAL))
    , m_name(name)
    , m_what(std::move(what))
{
    if (!m_handle)
        throw Error { m_what + ": cannot load " + name + ": " + dlerror() };
}

void* SharedLibrary::symbol(char const* name) const
{
    void* found = dlsym(m_handle, name);
    if (!found)
        throw Error { m_what + ": no " + name + " in " + m_name };
    return found;
}

} // namespace platform
