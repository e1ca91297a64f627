// The D-Bus client library of the system (sd-bus in libsystemd), opened only
// when the program checks whether assistive technology is on, so that a
// start loads nothing of it. Calls go through sd.name(...) for the
// library's sd_bus_name(...).
#pragma once

#include <systemd/sd-bus.h>

namespace platform::accessibility {

#define LOGOVIEW_SD_BUS_FUNCTIONS(X) \
    X(add_fallback) \
    X(call) \
    X(call_async) \
    X(error_free) \
    X(flush_close_unref) \
    X(get_events) \
    X(get_fd) \
    X(get_timeout) \
    X(get_unique_name) \
    X(message_append) \
    X(message_append_basic) \
    X(message_close_container) \
    X(message_enter_container) \
    X(message_exit_container) \
    X(message_get_interface) \
    X(message_get_member) \
    X(message_get_path) \
    X(message_is_method_error) \
    X(message_new_method_call) \
    X(message_new_method_return) \
    X(message_new_signal) \
    X(message_open_container) \
    X(message_read) \
    X(message_read_basic) \
    X(message_set_auto_start) \
    X(message_skip) \
    X(message_unref) \
    X(open_user) \
    X(process) \
    X(reply_method_errorf) \
    X(send) \
    X(set_address) \
    X(set_bus_client) \
    X(start) \
    X(wait)

struct SdBusLibrary {
#define LOGOVIEW_SD_BUS_MEMBER(name) decltype(&::sd_bus_##name) name { nullptr };
    LOGOVIEW_SD_BUS_FUNCTIONS(LOGOVIEW_SD_BUS_MEMBER)
#undef LOGOVIEW_SD_BUS_MEMBER
    // sd_bus_new, whose name is a keyword here.
    decltype(&::sd_bus_new) new_bus { nullptr };
};

extern SdBusLibrary sd;

// Opens the library and looks up every function, once; throws
// platform::Error when it is missing.
void load_sd_bus();

} // namespace platform::accessibility
