// The D-Bus client library of the system (sd-bus in libsystemd), opened only
// when the program checks whether assistive technology is on, so that a
// start loads nothing of it. Calls go through the library by their own
// names, sd.sd_bus_name(...) (one of them is called "new").
#pragma once

#include <systemd/sd-bus.h>

namespace platform::accessibility {

#define LOGOVIEW_SD_BUS_FUNCTIONS(X) \
    X(sd_bus_add_fallback) \
    X(sd_bus_call) \
    X(sd_bus_call_async) \
    X(sd_bus_error_free) \
    X(sd_bus_flush_close_unref) \
    X(sd_bus_get_events) \
    X(sd_bus_get_fd) \
    X(sd_bus_get_unique_name) \
    X(sd_bus_message_append) \
    X(sd_bus_message_append_basic) \
    X(sd_bus_message_close_container) \
    X(sd_bus_message_get_interface) \
    X(sd_bus_message_get_member) \
    X(sd_bus_message_get_path) \
    X(sd_bus_message_is_method_error) \
    X(sd_bus_message_new_method_call) \
    X(sd_bus_message_new_method_return) \
    X(sd_bus_message_new_signal) \
    X(sd_bus_message_open_container) \
    X(sd_bus_message_read) \
    X(sd_bus_message_read_basic) \
    X(sd_bus_message_set_auto_start) \
    X(sd_bus_message_unref) \
    X(sd_bus_new) \
    X(sd_bus_open_user) \
    X(sd_bus_process) \
    X(sd_bus_reply_method_errorf) \
    X(sd_bus_send) \
    X(sd_bus_set_address) \
    X(sd_bus_set_bus_client) \
    X(sd_bus_start)

struct SdBusLibrary {
#define LOGOVIEW_SD_BUS_MEMBER(name) decltype(&::name) name { nullptr };
    LOGOVIEW_SD_BUS_FUNCTIONS(LOGOVIEW_SD_BUS_MEMBER)
#undef LOGOVIEW_SD_BUS_MEMBER
};

extern SdBusLibrary sd;

// Opens the library and looks up every function, once; throws
// platform::Error when it is missing.
void load_sd_bus();

} // namespace platform::accessibility
