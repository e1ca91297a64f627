// A system library opened when the part that needs it starts (a window
// system's back end, the report's fonts), so that no start pays for what it
// does not use. It stays loaded for the rest of the process.
#pragma once

#include <string>

namespace platform {

class SharedLibrary {
public:
    // what names the part for errors ("X11", "Report text"): a failure throws
    // platform::Error "what: cannot load name: why".
    SharedLibrary(char const* name, std::string what);

    // The function or object called name; throws platform::Error when the
    // library has none.
    void* symbol(char const* name) const;

    template<typename Pointer>
    void resolve(char const* name, Pointer& pointer) const
    {
        pointer = reinterpret_cast<Pointer>(symbol(name));
    }

private:
    void* m_handle;
    char const* m_name;
    std::string m_what;
};

} // namespace platform
