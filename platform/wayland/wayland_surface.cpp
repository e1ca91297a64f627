// Toplevel surfaces: their roles, frames, buffers and frame callbacks, and
// the window core's painting into them.
#include "wayland_backend.h"

#include "platform/memory_canvas.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform::wayland {

namespace {

// The compositor has finished reading the buffer, so free_buffer may hand it out again. The data
// pointer is the ShmBuffer that its constructor registered.
void on_buffer_release(void* data, wl_buffer*)
{
    static_cast<ShmBuffer*>(data)->busy = false;
}

wl_buffer_listener const s_buffer_listener { on_buffer_release };

// Closes a configure sequence: the toplevel's own event has already stored the size and state. The
// acknowledgement goes out before acknowledged(), because that may commit and the commit must
// answer this serial.
void on_surface_configure(void* data, xdg_surface* surface, std::uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    static_cast<Toplevel*>(data)->acknowledged();
}

xdg_surface_listener const s_surface_listener { on_surface_configure };

// The size comes with the surface's configure, which follows.
void on_toplevel_configure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array* states)
{
    bool activated = false;
    // A wl_array counts bytes, so 12 bytes hold three states.
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
        activated |= static_cast<std::uint32_t const*>(states->data)[i] == XDG_TOPLEVEL_STATE_ACTIVATED;
    static_cast<Toplevel*>(data)->configure(width, height, activated);
}

// Passes the wish on and destroys nothing; the toplevel lives until its owner drops it.
void on_toplevel_close(void* data, xdg_toplevel*)
{
    static_cast<Toplevel*>(data)->handler().on_close();
}

// Version 1: neither bounds nor capabilities come.
xdg_toplevel_listener const s_toplevel_listener { on_toplevel_configure, on_toplevel_close, nullptr, nullptr };

// The compositor's answer to our wish for its frame.
void on_decoration_configure(void* data, zxdg_toplevel_decoration_v1*, std::uint32_t mode)
{
    // Server-side mode needs no work, as the role already stands. Client-side mode replaces the
    // whole role, destroying the decoration object this event came on.
    if (mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE)
        static_cast<Toplevel*>(data)->draw_own_frame();
}

zxdg_toplevel_decoration_v1_listener const s_decoration_listener { on_decoration_configure };

void on_frame_done(void* data, wl_callback*, std::uint32_t)
{
    static_cast<Toplevel*>(data)->frame_done();
}

wl_callback_listener const s_frame_listener { on_frame_done };

} // namespace

// Makes one shared-memory picture, four bytes a pixel with no padding between rows: 800 by 600
// gives a stride of 3200 and 1,920,000 bytes. Both sides must be at least 1, since an empty
// mapping fails.
ShmBuffer::ShmBuffer(int buffer_width, int buffer_height)
    : width(buffer_width)
    , height(buffer_height)
{
    int const stride = width * 4;
    std::size_t const size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    int const fd = memfd_create("logoview-buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd == -1)
        throw error(std::string("cannot make shared memory: ") + std::strerror(errno));
    int result;
    do
        result = ftruncate(fd, static_cast<off_t>(size));
    while (result == -1 && errno == EINTR);
    // Every page is drawn on at once: mapped in one call, not a fault each.
    void* memory = result == 0 ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0) : MAP_FAILED;
    if (memory == MAP_FAILED) {
        // Kept before close, which may overwrite errno. A failed ftruncate ends up here too,
        // through MAP_FAILED.
        int const code = errno;
        close(fd);
        throw error(std::string("cannot map shared memory: ") + std::strerror(code));
    }
    // The compositor may rely on its size staying.
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
    pixels = static_cast<std::uint32_t*>(memory);
    wl_shm_pool* pool = wl_shm_create_pool(g_connection.shm, fd, static_cast<std::int32_t>(size));
    buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive at the compositor, and our mapping outlives the
    // descriptor, so both can go at once.
    wl_shm_pool_destroy(pool);
    close(fd);
    // The listener holds this address, so the object must not move; Toplevel keeps its buffers
    // behind unique_ptr for as long as they live.
    wl_buffer_add_listener(buffer, &s_buffer_listener, this);
}

ShmBuffer::~ShmBuffer()
{
    wl_buffer_destroy(buffer);
    // The length is worked out again from width and height, so it must match what the constructor
    // mapped.
    munmap(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
}

Toplevel::Toplevel(ToplevelParams const& params, ToplevelHandler& handler)
    : m_handler(handler)
    , m_params(params)
    , m_width(params.width)
    , m_height(params.height)
{
    m_surface = wl_compositor_create_surface(g_connection.compositor);
    // The compositor's frame where it offers one (it may still answer that
    // we draw our own), else libdecor's.
    if (g_connection.decoration_manager)
        take_role(true);
    else
        draw_own_frame();
}

// Gives the bare surface its xdg role, with the compositor's frame requested or with none. The
// surface must have no other role object and no buffer attached. It can run twice in one
// Toplevel's life, which is why the parameters are kept.
void Toplevel::take_role(bool ask_for_frame)
{
    m_xdg_surface = xdg_wm_base_get_xdg_surface(g_connection.wm_base, m_surface);
    xdg_surface_add_listener(m_xdg_surface, &s_surface_listener, this);
    m_xdg_toplevel = xdg_surface_get_toplevel(m_xdg_surface);
    xdg_toplevel_add_listener(m_xdg_toplevel, &s_toplevel_listener, this);
    xdg_toplevel_set_title(m_xdg_toplevel, m_params.title.c_str());
    xdg_toplevel_set_app_id(m_xdg_toplevel, LOGOVIEW_APP_ID);
    // Equal minimum and maximum sizes are how the protocol expresses a window that cannot be
    // resized.
    if (m_params.fixed) {
        xdg_toplevel_set_min_size(m_xdg_toplevel, m_params.width, m_params.height);
        xdg_toplevel_set_max_size(m_xdg_toplevel, m_params.width, m_params.height);
    }
    if (ask_for_frame) {
        m_decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(g_connection.decoration_manager, m_xdg_toplevel);
        zxdg_toplevel_decoration_v1_add_listener(m_decoration, &s_decoration_listener, this);
        zxdg_toplevel_decoration_v1_set_mode(m_decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    if (m_params.parent)
        xdg_toplevel_set_parent(m_xdg_toplevel, m_params.parent->toplevel());
    // No buffer yet: the compositor answers with the first configure.
    wl_surface_commit(m_surface);
    flush();
}

// Reached from the constructor, with no role yet, or from the decoration listener, with one to
// tear down first. A repeated client-side answer stops at the check for an existing frame.
void Toplevel::draw_own_frame()
{
    if (m_frame)
        return;
    // The role of the surface goes to libdecor: what the compositor was told
    // of it goes first, shown content and all.
    if (m_xdg_surface) {
        wl_surface_attach(m_surface, nullptr, 0, 0);
        wl_surface_commit(m_surface);
        // The protocol wants the decoration destroyed before its toplevel, and the toplevel before
        // its xdg_surface.
        if (m_decoration)
            zxdg_toplevel_decoration_v1_destroy(m_decoration);
        xdg_toplevel_destroy(m_xdg_toplevel);
        xdg_surface_destroy(m_xdg_surface);
        m_decoration = nullptr;
        m_xdg_toplevel = nullptr;
        m_xdg_surface = nullptr;
        m_configured = false;
        // The callback belongs to a frame of the old role. Left pending, it would hold back
        // painting in the new one.
        if (m_frame_callback)
            wl_callback_destroy(m_frame_callback);
        m_frame_callback = nullptr;
        m_frame_pending = false;
        // What was shown comes again with the new role's first configure.
        m_show_again = m_shown != nullptr;
    }
    m_frame = decorate(*this, m_params);
    // No decoration object is made this time, so no answer can lead back here.
    if (!m_frame) {
        // Without libdecor: no frame at all.
        take_role(false);
        return;
    }
    if (m_params.parent)
        xdg_toplevel_set_parent(decorated_toplevel(m_frame), m_params.parent->toplevel());
    flush();
}

// Role objects go before the surface they were made from, and buffers after it. The last line
// flushes directly, because flush() would wait on a full socket and end the process on a lost
// connection.
Toplevel::~Toplevel()
{
    if (m_frame_callback)
        wl_callback_destroy(m_frame_callback);
    if (m_decoration)
        zxdg_toplevel_decoration_v1_destroy(m_decoration);
    if (m_frame)
        undecorate(m_frame);
    if (m_xdg_toplevel)
        xdg_toplevel_destroy(m_xdg_toplevel);
    if (m_xdg_surface)
        xdg_surface_destroy(m_xdg_surface);
    wl_surface_destroy(m_surface);
    m_buffers.clear();
    wl_display_flush(g_connection.display);
}

xdg_toplevel* Toplevel::toplevel() const
{
    // With a libdecor frame m_xdg_toplevel is null, so the parent link has to use libdecor's
    // toplevel.
    return m_frame ? decorated_toplevel(m_frame) : m_xdg_toplevel;
}

// Only stores the size, which takes effect in acknowledged(). Activation is reported at once, and
// only when it changes.
void Toplevel::configure(int width, int height, bool activated)
{
    m_asked_width = width;
    m_asked_height = height;
    if (activated != m_activated) {
        m_activated = activated;
        m_handler.on_activated(activated);
    }
}

void Toplevel::acknowledged()
{
    m_configured = true;
    // Zero means the choice is ours: asked for 0 by 0, an 800 by 600 window keeps its size.
    if (m_asked_width > 0 && m_asked_height > 0) {
        m_width = m_asked_width;
        m_height = m_asked_height;
    }
    // True means the handler painted, and its present() has already committed.
    if (m_handler.on_configure(m_asked_width, m_asked_height))
        return;
    if (std::exchange(m_show_again, false) && m_shown) {
        present(*m_shown);
        return;
    }
    // A change of state alone (activated, say) shows in nothing of ours:
    // the frame already there stands for it.
    wl_surface_commit(m_surface);
}

void Toplevel::frame_done()
{
    wl_callback_destroy(m_frame_callback);
    m_frame_callback = nullptr;
    m_frame_pending = false;
}

// Returns an idle buffer of exactly this size, or a new one when all are busy. After 800 by 600, a
// call for 1000 by 600 drops every old buffer. A reused buffer still holds its earlier picture.
ShmBuffer& Toplevel::free_buffer(int width, int height)
{
    // Buffers of another size are no use again.
    std::erase_if(m_buffers, [&](auto const& buffer) { return buffer->width != width || buffer->height != height; });
    // The shown buffer may just have been erased; a stale pointer would later be presented again
    // by acknowledged().
    if (std::none_of(m_buffers.begin(), m_buffers.end(), [&](auto const& buffer) { return buffer.get() == m_shown; }))
        m_shown = nullptr;
    for (auto const& buffer : m_buffers) {
        if (!buffer->busy)
            return *buffer;
    }
    m_buffers.push_back(std::make_unique<ShmBuffer>(width, height));
    return *m_buffers.back();
}

// Attachment, damage and the frame request all take effect with the commit, so that comes last.
// Damage in buffer coordinates is why wl_compositor is bound at version 4. No earlier callback may
// be outstanding, as its pointer is overwritten.
void Toplevel::present(ShmBuffer& buffer)
{
    wl_surface_attach(m_surface, buffer.buffer, 0, 0);
    wl_surface_damage_buffer(m_surface, 0, 0, buffer.width, buffer.height);
    m_frame_callback = wl_surface_frame(m_surface);
    wl_callback_add_listener(m_frame_callback, &s_frame_listener, this);
    m_frame_pending = true;
    m_shown = &buffer;
    buffer.busy = true;
    wl_surface_commit(m_surface);
}

void Toplevel::release_buffers()
{
    m_shown = nullptr;
    m_buffers.clear();
}

WaylandWindow::WaylandWindow(WindowParams const& params, bool is_application_window)
    : Window(params.listener, is_application_window, params.client_width, params.client_height)
    , caption(params.caption)
{
}

// Done here because virtual calls from the base destructor no longer reach this class's overrides.
WaylandWindow::~WaylandWindow()
{
    release_back_buffer();
}

// Zero sizes leave the client size alone. The result tells Toplevel::acknowledged() whether a
// frame was painted, and so whether it must commit itself.
bool WaylandWindow::on_configure(int width, int height)
{
    bool const resized = width > 0 && height > 0 && (width != client_width || height != client_height);
    if (resized) {
        client_width = width;
        client_height = height;
    }
    // The first frame, or one of the new size.
    if (resized || first_frame_due())
        g_connection.core->input_damage(*this);
    return paint_pending();
}

void WaylandWindow::on_close()
{
    g_connection.core->input_close_request(*this);
}

void WaylandWindow::free_back_buffer()
{
    // There is no toplevel before the first show, after a hide, or ever for the application
    // window.
    if (toplevel)
        toplevel->release_buffers();
}

std::unique_ptr<Canvas> WaylandWindow::back_buffer_canvas()
{
    // The canvas draws straight into the shared memory, and its row length is client_width pixels
    // because the rows have no padding. m_drawing remembers the buffer for present(), which must
    // follow.
    m_drawing = &toplevel->free_buffer(client_width, client_height);
    return std::make_unique<MemoryCanvas>(m_drawing->pixels, client_width, client_height, client_width, 0xFF000000);
}

void WaylandWindow::present()
{
    toplevel->present(*m_drawing);
    m_drawing = nullptr;
}

} // namespace platform::wayland
