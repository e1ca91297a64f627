// The X protocol library and its RENDER part, opened when the X11 back end
// starts, so that a start on another window system loads neither. Calls go
// through xcb.name(...) for the library's xcb_name(...).
#pragma once

#include <xcb/render.h>
#include <xcb/xcb.h>

namespace platform::x11 {

#define LOGOVIEW_XCB_FUNCTIONS(X) \
    X(change_gc) \
    X(change_property) \
    X(configure_window) \
    X(connect) \
    X(connection_has_error) \
    X(copy_area) \
    X(copy_area_checked) \
    X(create_gc) \
    X(create_gc_checked) \
    X(create_pixmap) \
    X(create_pixmap_checked) \
    X(create_window) \
    X(delete_property) \
    X(depth_next) \
    X(depth_visuals_iterator) \
    X(destroy_window) \
    X(disconnect) \
    X(flush) \
    X(format_next) \
    X(free_gc) \
    X(free_gc_checked) \
    X(free_pixmap) \
    X(generate_id) \
    X(get_extension_data) \
    X(get_file_descriptor) \
    X(get_geometry) \
    X(get_geometry_reply) \
    X(get_input_focus) \
    X(get_input_focus_reply) \
    X(get_keyboard_mapping) \
    X(get_keyboard_mapping_keysyms) \
    X(get_keyboard_mapping_keysyms_length) \
    X(get_keyboard_mapping_reply) \
    X(get_maximum_request_length) \
    X(get_property) \
    X(get_property_reply) \
    X(get_property_value) \
    X(get_property_value_length) \
    X(get_setup) \
    X(get_window_attributes) \
    X(get_window_attributes_reply) \
    X(intern_atom) \
    X(intern_atom_reply) \
    X(map_window) \
    X(poll_for_event) \
    X(poly_fill_rectangle) \
    X(prefetch_extension_data) \
    X(prefetch_maximum_request_length) \
    X(put_image_checked) \
    X(request_check) \
    X(screen_allowed_depths_iterator) \
    X(screen_next) \
    X(send_event) \
    X(set_input_focus) \
    X(setup_pixmap_formats_iterator) \
    X(setup_roots_iterator) \
    X(translate_coordinates) \
    X(translate_coordinates_reply) \
    X(unmap_window) \
    X(visualtype_next)

// Kept apart from the list above because load_xcb() looks these names up in libxcb-render.so.0; an
// entry in the wrong list would be sought in the wrong library.
#define LOGOVIEW_XCB_RENDER_FUNCTIONS(X) \
    X(render_composite) \
    X(render_composite_checked) \
    X(render_create_picture) \
    X(render_create_picture_checked) \
    X(render_free_picture) \
    X(render_pictdepth_next) \
    X(render_pictdepth_visuals_iterator) \
    X(render_pictforminfo_next) \
    X(render_pictscreen_depths_iterator) \
    X(render_pictscreen_next) \
    X(render_pictvisual_next) \
    X(render_query_pict_formats) \
    X(render_query_pict_formats_formats_iterator) \
    X(render_query_pict_formats_reply) \
    X(render_query_pict_formats_screens_iterator) \
    X(render_query_version) \
    X(render_query_version_reply)

// Copyable as a whole, which load_xcb() relies on to publish a finished table. render_id stands
// outside the lists because it points to a data object, not to a function.
struct XcbLibrary {
// The type comes from the declaration in the xcb headers, so connect becomes a pointer with the
// signature of xcb_connect. The operand of decltype is not evaluated, so no link to the library
// results.
#define LOGOVIEW_XCB_MEMBER(name) decltype(&::xcb_##name) name { nullptr };
    LOGOVIEW_XCB_FUNCTIONS(LOGOVIEW_XCB_MEMBER)
    LOGOVIEW_XCB_RENDER_FUNCTIONS(LOGOVIEW_XCB_MEMBER)
#undef LOGOVIEW_XCB_MEMBER
    xcb_extension_t* render_id { nullptr };
};

// Its pointers are null until load_xcb() has returned; no call may go through it earlier.
extern XcbLibrary xcb;

// Opens both libraries and looks up every function, once; throws
// platform::Error when one is missing.
void load_xcb();

} // namespace platform::x11
