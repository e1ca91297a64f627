#include "application.h"

#include "app/debug_log.h"
#include "platform/startup.h"

#include <cassert>

TApplication* Application = nullptr;

namespace {

// The window icon stops at 64 pixels: sending the 128 image (64 KB for each
// window), and decoding and sending the 256 one, delay the first paint by
// milliseconds. Desktops take large icons from the installed theme icons.
constexpr int s_largest_window_icon = 64;

} // namespace

TApplication::TApplication()
    : TComponent(nullptr)
{
    assert(!Application);
    Application = this;
    set_form_host(this);
    // The log's file is decided once, before anything can be reported.
    debug_log::start(application_title_from_path(platform::module_path()));
    platform::set_diagnostic_sink(debug_log::write_line);
}

TApplication::~TApplication()
{
    m_destroying = true;
    m_main_form = nullptr;
    while (!m_forms.empty())
        m_forms.pop_back();
    if (m_application_window)
        platform::backend().destroy_window(m_application_window);
    if (m_backend_started)
        platform::backend().finalize();
    set_form_host(nullptr);
    Application = nullptr;
}

void TApplication::Initialize()
{
    m_terminated = false;
    platform::start_backend();
    m_backend_started = true;
    m_application_window = platform::backend().create_application_window(Title(), this);
    m_initialized = true;
    if (!platform::backend().takes_icons())
        return;
    m_icon.load_from_resource_name("MAINICON");
    auto images = m_icon.window_images(platform::backend().screen_depth(), s_largest_window_icon);
    if (images.empty())
        return;
    m_icon_images = std::make_shared<std::vector<platform::IconImage> const>(std::move(images));
    platform::backend().set_icon(m_application_window, m_icon_images);
}

bool TApplication::record_creating_form(void const* storage)
{
    if (m_creating_form)
        return false;
    m_creating_form = storage;
    return true;
}

void TApplication::forget_creating_form(void const* storage)
{
    if (m_creating_form == storage)
        m_creating_form = nullptr;
}

void TApplication::adopt_form(std::unique_ptr<TForm> form, void const* storage)
{
    TForm* created = form.get();
    m_forms.push_back(std::move(form));
    bool const was_recorded = m_creating_form == storage;
    forget_creating_form(storage);
    if (!m_main_form && was_recorded && !m_destroying) {
        m_main_form = created;
        created->create_handle();
    }
}

void TApplication::Run()
{
    if (m_main_form && m_show_main_form)
        m_main_form->Show();
    bool icons_sent = false;
    while (!m_terminated) {
        // Event loop guard: an error that escapes a pass is reported and the
        // loop goes on.
        try {
            if (!icons_sent) {
                icons_sent = true;
                platform::after_first_frame(m_main_form ? m_main_form->handle() : nullptr);
            }
            platform::backend().process_messages();
            if (!m_terminated)
                platform::backend().wait_message();
        } catch (...) {
            HandleException(this);
        }
    }
}

void TApplication::Terminate()
{
    m_terminated = true;
}

// A close request to the application window (from the taskbar entry) is
// sent on to the main window.
void TApplication::on_close_request()
{
    deliver_guarded([&] {
        if (m_main_form)
            m_main_form->Close();
    });
}

std::string TApplication::Title() const
{
    if (!m_title.empty())
        return m_title;
    return application_title_from_path(platform::module_path());
}

std::string application_title_from_path(std::string_view module_path)
{
    std::string_view name = module_path;
    if (auto folder_end = name.find_last_of("\\/:"); folder_end != std::string_view::npos)
        name.remove_prefix(folder_end + 1);
    if (auto extension = name.rfind('.'); extension != std::string_view::npos)
        name = name.substr(0, extension);
    return std::string(name);
}

void halt_program(int exit_code)
{
    delete Application;
    platform::exit_process(exit_code);
}
