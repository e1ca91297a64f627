// The seat: keys through wl_keyboard and xkbcommon, clicks through
// wl_pointer. Only the open report takes input; a click on another of our
// windows while it is open brings the report back to the front.
#include "platform/report/report_keys.h"
#include "wayland_backend.h"

#include <linux/input-event-codes.h>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::wayland {

namespace {

// Gives the open report when the surface is its own, else null. Key, motion and button events all
// pass through here, so without a report, or with the focus on another surface or on none, they
// reach no target.
InputTarget* target_of(wl_surface* surface)
{
    InputTarget* target = g_connection.modal;
    return target && surface && target->surface() == surface ? target : nullptr;
}

// The descriptor is ours to close, on the early returns as well. A keymap that cannot be mapped or
// compiled leaves the former one and its state in use.
void on_keymap(void*, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size)
{
    Connection& c = g_connection;
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(fd);
        return;
    }
    try {
        load_xkb();
    } catch (Error const& failure) {
        // Without it no key can be read; the rest of the program works.
        std::fprintf(stderr, "%s\n", failure.message.c_str());
        close(fd);
        return;
    }
    // The mapping outlives its descriptor, so fd is closed at once, before the result is looked
    // at.
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED)
        return;
    // Made at the first keymap and kept for later ones, until release_input().
    if (!c.xkb)
        c.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = c.xkb ? xkb_keymap_new_from_string(c.xkb, static_cast<char const*>(text),
                                     XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                               : nullptr;
    munmap(text, size);
    if (!keymap)
        return;
    // State and keymap are replaced together, since on_key() looks up in the keymap a layout taken
    // from the state. At the first keymap both are null, which the unref functions accept.
    xkb_state_unref(c.keyboard_state);
    xkb_keymap_unref(c.keymap);
    c.keymap = keymap;
    c.keyboard_state = xkb_state_new(keymap);
}

void on_keyboard_enter(void*, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*)
{
    g_connection.keyboard_focus = surface;
}

void on_keyboard_leave(void*, wl_keyboard*, std::uint32_t, wl_surface* surface)
{
    if (g_connection.keyboard_focus == surface)
        g_connection.keyboard_focus = nullptr;
}

// Needs a keyboard state, which on_key() checks first. xkbcommon answers 1 for active, 0 for not
// and -1 for a name the keymap lacks; the last counts as not active.
bool modifier_active(char const* name)
{
    return xkb_state_mod_name_is_active(g_connection.keyboard_state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
}

// Acts on presses only. A held key counts once, because repeating is left to the client in this
// protocol and on_repeat_info() does nothing.
void on_key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state)
{
    Connection& c = g_connection;
    InputTarget* target = target_of(c.keyboard_focus);
    if (!target || !c.keyboard_state || state != WL_KEYBOARD_KEY_STATE_PRESSED)
        return;
    // The keysym of the key's first level, as X names the first column;
    // xkbcommon's codes are the evdev codes moved by 8.
    xkb_keycode_t const code = key + 8;
    xkb_keysym_t const* symbols = nullptr;
    // Level 0 of the layout now in force, so Shift does not alter the keysym but goes along as a
    // flag of its own. The A key of a US layout, evdev 30, becomes code 38 and gives "a" with or
    // without Shift. A key without symbols there gives XKB_KEY_NoSymbol.
    xkb_layout_index_t const layout = xkb_state_key_get_layout(c.keyboard_state, code);
    int const count = xkb_keymap_key_get_syms_by_level(c.keymap, code, layout, 0, &symbols);
    xkb_keysym_t keysym = count > 0 ? symbols[0] : XKB_KEY_NoSymbol;
    // Shift+Tab names itself on the first level of no keymap.
    if (keysym == XKB_KEY_Tab && xkb_state_key_get_one_sym(c.keyboard_state, code) == XKB_KEY_ISO_Left_Tab)
        keysym = XKB_KEY_ISO_Left_Tab;
    target->key(report_key_for_keysym(keysym, modifier_active(XKB_MOD_NAME_ALT), modifier_active(XKB_MOD_NAME_SHIFT)));
}

void on_modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
    std::uint32_t locked, std::uint32_t group)
{
    // The compositor's group goes in as the locked layout, with the depressed and latched ones 0,
    // so it alone decides the layout: group 1 selects the keymap's second.
    if (g_connection.keyboard_state)
        xkb_state_update_mask(g_connection.keyboard_state, depressed, latched, locked, 0, 0, group);
}

void on_repeat_info(void*, wl_keyboard*, std::int32_t, std::int32_t) { }

// libwayland keeps the address of a listener rather than a copy, so the listeners here have static
// storage.
wl_keyboard_listener const s_keyboard_listener { on_keymap, on_keyboard_enter, on_keyboard_leave, on_key,
    on_modifiers, on_repeat_info };

void on_pointer_enter(void*, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y)
{
    // A button event carries no position, so it is kept from here on: a click without any motion
    // before it uses the point of entry. Fixed-point values count 1/256 of a unit, and the
    // fraction is dropped: 2688 is 10.5 and becomes 10.
    g_connection.pointer_focus = surface;
    g_connection.pointer_x = wl_fixed_to_int(x);
    g_connection.pointer_y = wl_fixed_to_int(y);
}

void on_pointer_leave(void*, wl_pointer*, std::uint32_t, wl_surface* surface)
{
    if (g_connection.pointer_focus == surface)
        g_connection.pointer_focus = nullptr;
}

void on_motion(void*, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    Connection& c = g_connection;
    c.pointer_x = wl_fixed_to_int(x);
    c.pointer_y = wl_fixed_to_int(y);
    if (InputTarget* target = target_of(c.pointer_focus))
        target->pointer_moved(c.pointer_x, c.pointer_y);
}

void on_button(void*, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t button, std::uint32_t state)
{
    Connection& c = g_connection;
    if (button != BTN_LEFT)
        return;
    bool const pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
    // The position is the one last stored by enter or motion. A press outside the report asks for
    // activation only on one of our shown windows; a release there does nothing.
    if (InputTarget* target = target_of(c.pointer_focus)) {
        if (pressed)
            target->pointer_down(c.pointer_x, c.pointer_y);
        else
            target->pointer_up(c.pointer_x, c.pointer_y);
    } else if (pressed && c.modal && find_window(c.pointer_focus)) {
        // A modal report stays in front of the windows it holds.
        activate(c.modal->surface(), c.pointer_focus, serial);
    }
}

void on_axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) { }
void on_frame(void*, wl_pointer*) { }
void on_axis_source(void*, wl_pointer*, std::uint32_t) { }
void on_axis_stop(void*, wl_pointer*, std::uint32_t, std::uint32_t) { }
void on_axis_discrete(void*, wl_pointer*, std::uint32_t, std::int32_t) { }

// The null member belongs to an event newer than version 5, the one bind_seat() binds, so the
// compositor does not send it.
wl_pointer_listener const s_pointer_listener { on_pointer_enter, on_pointer_leave, on_motion, on_button, on_axis,
    on_frame, on_axis_source, on_axis_stop, on_axis_discrete, nullptr };

// Comes after binding and again whenever devices appear or go. Comparing with what is already held
// makes a repeated announcement harmless.
void on_capabilities(void*, wl_seat* seat, std::uint32_t capabilities)
{
    Connection& c = g_connection;
    bool const keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    bool const pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (keyboard && !c.keyboard) {
        c.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(c.keyboard, &s_keyboard_listener, nullptr);
    } else if (!keyboard && c.keyboard) {
        // A released object reports no leave any more, so the focus is cleared here along with it.
        wl_keyboard_release(c.keyboard);
        c.keyboard = nullptr;
        c.keyboard_focus = nullptr;
    }
    if (pointer && !c.pointer) {
        c.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(c.pointer, &s_pointer_listener, nullptr);
    } else if (!pointer && c.pointer) {
        wl_pointer_release(c.pointer);
        c.pointer = nullptr;
        c.pointer_focus = nullptr;
    }
}

void on_seat_name(void*, wl_seat*, char const*) { }

wl_seat_listener const s_seat_listener { on_capabilities, on_seat_name };

// Carries the surface from activate() to on_token(), which deletes it. The surface may be
// destroyed meanwhile, so it is only compared until it proves to be the open report's.
struct Activation {
    wl_surface* surface;
};

void on_token(void* data, xdg_activation_token_v1* token, char const* text)
{
    auto* activation = static_cast<Activation*>(data);
    // The report may have gone while the token was on its way.
    if (g_connection.modal && g_connection.modal->surface() == activation->surface)
        xdg_activation_v1_activate(g_connection.activation, text, activation->surface);
    // A token serves one request: it and its record go whether or not the activation was sent.
    xdg_activation_token_v1_destroy(token);
    delete activation;
}

xdg_activation_token_v1_listener const s_token_listener { on_token };

} // namespace

void bind_seat(wl_registry* registry, std::uint32_t name, std::uint32_t version)
{
    // Version 5: release requests and the pointer's frames.
    if (version < 5)
        return;
    // Bound at 5 even when more is offered, since the listeners handle no later events. Keyboard
    // and pointer follow from on_capabilities().
    g_connection.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
    wl_seat_add_listener(g_connection.seat, &s_seat_listener, nullptr);
}

void release_input()
{
    Connection& c = g_connection;
    if (c.keyboard)
        wl_keyboard_release(c.keyboard);
    if (c.pointer)
        wl_pointer_release(c.pointer);
    if (c.seat)
        wl_seat_release(c.seat);
    // Keymap and state are only ever made from this context, so without it there is nothing to
    // release.
    if (c.xkb) {
        xkb_state_unref(c.keyboard_state);
        xkb_keymap_unref(c.keymap);
        xkb_context_unref(c.xkb);
    }
}

void activate(wl_surface* surface, wl_surface* requesting, std::uint32_t serial)
{
    Connection& c = g_connection;
    if (!c.activation)
        return;
    xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(c.activation);
    xdg_activation_token_v1_add_listener(token, &s_token_listener, new Activation { surface });
    // Serial and surface tie the token to the user's click and must be set before the commit. The
    // token's text arrives in a later event, so activate() returns before anything is activated.
    xdg_activation_token_v1_set_serial(token, serial, c.seat);
    xdg_activation_token_v1_set_surface(token, requesting);
    xdg_activation_token_v1_commit(token);
}

} // namespace platform::wayland
