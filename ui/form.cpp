#include "form.h"

#include "ui/exception.h"
#include "ui/form_host.h"
#include "ui/image.h"

bool RequireDerivedFormResource = false;

// The client size is stored twice (Width and ClientWidth); both name the
// client area, never the frame. The version stamp records the tool that saved
// the layout and has no effect.
PropertySetter<TForm> const TForm::s_properties[] = {
    { "Left", [](TForm& form, LayoutValue const& value) { form.m_left = layout_integer(value); } },
    { "Top", [](TForm& form, LayoutValue const& value) { form.m_top = layout_integer(value); } },
    { "Width", [](TForm& form, LayoutValue const& value) { form.m_client_width = layout_integer(value); } },
    { "Height", [](TForm& form, LayoutValue const& value) { form.m_client_height = layout_integer(value); } },
    { "ClientWidth", [](TForm& form, LayoutValue const& value) { form.m_client_width = layout_integer(value); } },
    { "ClientHeight", [](TForm& form, LayoutValue const& value) { form.m_client_height = layout_integer(value); } },
    { "Caption", [](TForm& form, LayoutValue const& value) { form.m_caption = layout_string(value); } },
    { "OnShow", [](TForm& form, LayoutValue const& value) { form.OnShow = form.bind_method(layout_identifier(value)); } },
    { "LibraryVersion", [](TForm&, LayoutValue const& value) { (void)layout_string(value); } },
};

TForm::TForm(TComponent* owner)
    : TComponent(owner)
{
}

TForm::~TForm()
{
    // The picture areas hold bitmaps of the window system; they go first.
    m_images.clear();
    if (m_handle)
        platform::backend().destroy_window(m_handle);
}

void TForm::load_layout()
{
    bool found = false;
    for (std::string_view class_name : layout_classes()) {
        auto data = platform::find_resource(platform::ResourceType::RCData, class_name);
        if (!data)
            continue;
        read_layout(read_layout_stream(*data));
        found = true;
    }
    if (!found && RequireDerivedFormResource) {
        throw EResNotFound("Form resource " + std::string(class_name())
            + " not found. For resourceless forms CreateNew constructor must be used."
              " See the global variable RequireDerivedFormResource.");
    }
}

void TForm::read_layout(LayoutObject const& root)
{
    set_name(root.name);
    apply_properties<TForm>(*this, root, s_properties);
    for (auto const& child : root.children)
        create_child(child);
}

void TForm::create_child(LayoutObject const& record)
{
    // Picture areas are the only controls a layout may hold.
    if (!platform::names_equal(record.class_name, "TImage"))
        throw EReadError("Class \"" + record.class_name + "\" not found");
    auto image = std::make_unique<TImage>(this);
    image->set_name(record.name);
    image->apply_layout(record);
    for (auto const& field : published_fields()) {
        if (platform::names_equal(field.name, record.name))
            field.bind(*this, image.get());
    }
    m_images.push_back(std::move(image));
}

TNotifyEvent TForm::bind_method(std::string const& name)
{
    for (auto const& method : published_methods()) {
        if (platform::names_equal(method.name, name))
            return [this, call = method.call](TObject* sender) { call(*this, sender); };
    }
    throw EReadError("Method \"" + name + "\" not found");
}

std::vector<platform::Rect> TForm::picture_areas() const
{
    std::vector<platform::Rect> areas;
    for (auto const& image : m_images)
        areas.push_back(image->bounds_rect());
    return areas;
}

void TForm::create_handle()
{
    if (m_handle)
        return;
    FormHost* host = form_host();
    platform::WindowParams params;
    params.caption = m_caption;
    params.left = m_left;
    params.top = m_top;
    params.client_width = m_client_width;
    params.client_height = m_client_height;
    if (host) {
        params.app_title = host->Title();
        params.owner = host->application_window();
    }
    params.listener = this;
    m_handle = platform::backend().create_window(params);
    // A window has no icon of its own and takes the application's.
    if (platform::IconImages images = host ? host->icon_images() : nullptr)
        platform::backend().set_icon(m_handle, std::move(images));
}

void TForm::Show()
{
    if (m_visible) {
        platform::backend().show_window(m_handle);
        return;
    }
    m_visible = true;
    // Show guard: an error of the show handler is reported and the showing
    // goes on as if the handler had finished.
    try {
        if (OnShow)
            OnShow(this);
    } catch (...) {
        handle_exception(this);
    }
    create_handle();
    platform::backend().show_window(m_handle);
    // The window system maps the window meanwhile.
    prepare_pictures(this);
}

void TForm::prepare_pictures(TObject* sender)
{
    // A picture that cannot be prepared is reported like an error of the
    // guard that runs this; its area stays empty and the others go on.
    for (auto const& image : m_images) {
        try {
            image->update_bitmap();
        } catch (...) {
            handle_exception(sender);
        }
    }
}

void TForm::Hide()
{
    if (!m_visible)
        return;
    m_visible = false;
    if (m_handle)
        platform::backend().hide_window(m_handle);
}

void TForm::Close()
{
    // Nothing ever vetoes closing. Closing the main window frees it, which
    // ends the application; the window itself stays until the program ends.
    // Any other window is hidden.
    FormHost* host = form_host();
    if (host && host->MainForm() == this)
        host->Terminate();
    else
        Hide();
}

void TForm::invalidate()
{
    if (m_handle)
        platform::backend().invalidate(m_handle);
}

void TForm::on_paint(platform::Canvas& canvas)
{
    deliver_guarded([&] {
        prepare_pictures(nullptr);
        // The window class has no background brush: the window fills its
        // client area itself, then each picture area draws on top.
        canvas.fill_rect(platform::client_rect(m_handle), platform::button_face_color());
        for (auto const& image : m_images)
            image->paint(canvas);
    });
}

void TForm::on_close_request()
{
    deliver_guarded([&] { Close(); });
}
