/*
 * Fills the shared table of sd-bus pointers from libsystemd at run time.
 */
#include "sd_bus_library.h"

#include "platform/shared_library.h"

namespace platform::accessibility {

SdBusLibrary sd;

void load_sd_bus()
{
    if (sd.sd_bus_open_user)
        return;
    // Filled locally first: if a lookup throws, sd stays empty and a later call tries again.
    SdBusLibrary loaded;
    SharedLibrary const library("libsystemd.so.0", "Accessibility");
#define LOGOVIEW_SD_BUS_RESOLVE(name) library.resolve(#name, loaded.name);
    LOGOVIEW_SD_BUS_FUNCTIONS(LOGOVIEW_SD_BUS_RESOLVE)
#undef LOGOVIEW_SD_BUS_RESOLVE
    sd = loaded;
}

} // namespace platform::accessibility
