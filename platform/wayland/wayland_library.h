// The Wayland client library, opened when the Wayland back end starts, so
// that a start on another window system loads none of it, and xkbcommon,
// opened when a keyboard first needs it. Our calls and the protocol headers'
// inline requests keep their names: each name is defined here as the
// function looked up.
#pragma once

#include <wayland-client-core.h>
#include <xkbcommon/xkbcommon.h>

namespace platform::wayland {

#define LOGOVIEW_WAYLAND_FUNCTIONS(X) \
    X(display_cancel_read) \
    X(display_connect) \
    X(display_connect_to_fd) \
    X(display_create_queue) \
    X(display_disconnect) \
    X(display_dispatch_pending) \
    X(display_dispatch_queue) \
    X(display_flush) \
    X(display_get_error) \
    X(display_get_fd) \
    X(display_get_protocol_error) \
    X(display_prepare_read) \
    X(display_read_events) \
    X(display_roundtrip) \
    X(event_queue_destroy) \
    X(proxy_add_listener) \
    X(proxy_create_wrapper) \
    X(proxy_destroy) \
    X(proxy_get_user_data) \
    X(proxy_get_version) \
    X(proxy_marshal_flags) \
    X(proxy_set_queue) \
    X(proxy_set_user_data) \
    X(proxy_wrapper_destroy)

#define LOGOVIEW_XKB_FUNCTIONS(X) \
    X(context_new) \
    X(context_unref) \
    X(keymap_key_get_syms_by_level) \
    X(keymap_new_from_string) \
    X(keymap_unref) \
    X(state_key_get_layout) \
    X(state_key_get_one_sym) \
    X(state_mod_name_is_active) \
    X(state_new) \
    X(state_unref) \
    X(state_update_mask)

struct WaylandLibrary {
#define LOGOVIEW_WAYLAND_MEMBER(name) decltype(&::wl_##name) name { nullptr };
    LOGOVIEW_WAYLAND_FUNCTIONS(LOGOVIEW_WAYLAND_MEMBER)
#undef LOGOVIEW_WAYLAND_MEMBER
#define LOGOVIEW_XKB_MEMBER(name) decltype(&::xkb_##name) name { nullptr };
    LOGOVIEW_XKB_FUNCTIONS(LOGOVIEW_XKB_MEMBER)
#undef LOGOVIEW_XKB_MEMBER
};

extern WaylandLibrary library;

// Opens the client library and looks up its functions, once; throws
// platform::Error when one is missing.
void load_wayland();

// The same for xkbcommon, when the first keymap comes: a start pays for it
// only once there is a keyboard to read, and never before its first frame.
void load_xkb();

} // namespace platform::wayland

#define wl_display_cancel_read ::platform::wayland::library.display_cancel_read
#define wl_display_connect ::platform::wayland::library.display_connect
#define wl_display_connect_to_fd ::platform::wayland::library.display_connect_to_fd
#define wl_display_create_queue ::platform::wayland::library.display_create_queue
#define wl_display_disconnect ::platform::wayland::library.display_disconnect
#define wl_display_dispatch_pending ::platform::wayland::library.display_dispatch_pending
#define wl_display_dispatch_queue ::platform::wayland::library.display_dispatch_queue
#define wl_display_flush ::platform::wayland::library.display_flush
#define wl_display_get_error ::platform::wayland::library.display_get_error
#define wl_display_get_fd ::platform::wayland::library.display_get_fd
#define wl_display_get_protocol_error ::platform::wayland::library.display_get_protocol_error
#define wl_display_prepare_read ::platform::wayland::library.display_prepare_read
#define wl_display_read_events ::platform::wayland::library.display_read_events
#define wl_display_roundtrip ::platform::wayland::library.display_roundtrip
#define wl_event_queue_destroy ::platform::wayland::library.event_queue_destroy
#define wl_proxy_add_listener ::platform::wayland::library.proxy_add_listener
#define wl_proxy_create_wrapper ::platform::wayland::library.proxy_create_wrapper
#define wl_proxy_destroy ::platform::wayland::library.proxy_destroy
#define wl_proxy_get_user_data ::platform::wayland::library.proxy_get_user_data
#define wl_proxy_get_version ::platform::wayland::library.proxy_get_version
#define wl_proxy_marshal_flags ::platform::wayland::library.proxy_marshal_flags
#define wl_proxy_set_queue ::platform::wayland::library.proxy_set_queue
#define wl_proxy_set_user_data ::platform::wayland::library.proxy_set_user_data
#define wl_proxy_wrapper_destroy ::platform::wayland::library.proxy_wrapper_destroy

#define xkb_context_new ::platform::wayland::library.context_new
#define xkb_context_unref ::platform::wayland::library.context_unref
#define xkb_keymap_key_get_syms_by_level ::platform::wayland::library.keymap_key_get_syms_by_level
#define xkb_keymap_new_from_string ::platform::wayland::library.keymap_new_from_string
#define xkb_keymap_unref ::platform::wayland::library.keymap_unref
#define xkb_state_key_get_layout ::platform::wayland::library.state_key_get_layout
#define xkb_state_key_get_one_sym ::platform::wayland::library.state_key_get_one_sym
#define xkb_state_mod_name_is_active ::platform::wayland::library.state_mod_name_is_active
#define xkb_state_new ::platform::wayland::library.state_new
#define xkb_state_unref ::platform::wayland::library.state_unref
#define xkb_state_update_mask ::platform::wayland::library.state_update_mask

// The core protocol's requests, inline, through the names above.
#include <wayland-client-protocol.h>
