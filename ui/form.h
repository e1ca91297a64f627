// TForm: a top-level window built from its stored layout, drawing the picture
// areas it owns.
#pragma once

#include "platform/platform.h"
#include "ui/component.h"
#include "ui/layout_properties.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TImage;

// While true, a window class derived from TForm must find a stored layout,
// or its creation fails with EResNotFound.
extern bool RequireDerivedFormResource;

class TForm : public TComponent, private platform::WindowListener {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    TForm(TForm const&) = delete;
    TForm& operator=(TForm const&) = delete;

    char const* class_name() const override { return "TForm"; }

    // The second half of construction, once the derived class's tables
    // exist: reads the stored layout of each class below TForm, base class
    // first, into this window.
    void load_layout();
    // Creates the system window, hidden, owned by the application window.
    void create_handle();
    platform::Window* handle() const { return m_handle; }

    // Makes the window visible: raises OnShow, then puts the system window on
    // screen. A window already visible is only brought to the front.
    void Show();
    void Hide();
    // Closes the window as the user's close request does.
    void Close();
    // Schedules a repaint of the whole window.
    void invalidate();

    bool visible() const { return m_visible; }
    std::string const& caption() const { return m_caption; }
    int left() const { return m_left; }
    int top() const { return m_top; }
    int client_width() const { return m_client_width; }
    int client_height() const { return m_client_height; }
    std::vector<std::unique_ptr<TImage>> const& images() const { return m_images; }

    TNotifyEvent OnShow;

protected:
    // A published field, bound to the child of that name.
    struct FieldBinding {
        std::string_view name;
        void (*bind)(TForm& form, TImage* image);
    };
    // A published method, bound to events by its name.
    struct MethodBinding {
        std::string_view name;
        void (*call)(TForm& form, TObject* sender);
    };

    // The class names whose layouts make up this window, base class first;
    // each class below TForm appends its own.
    virtual std::vector<std::string_view> layout_classes() const { return {}; }
    virtual std::span<FieldBinding const> published_fields() const { return {}; }
    virtual std::span<MethodBinding const> published_methods() const { return {}; }

private:
    void on_paint(platform::Canvas& canvas) override;
    void on_close_request() override;
    std::string accessible_name() const override { return m_caption; }
    std::vector<platform::Rect> picture_areas() const override;

    // Hands changed pictures to the window system; errors go to the report
    // with sender (the show guard's or, with none, the delivery guard's).
    void prepare_pictures(TObject* sender);
    void read_layout(LayoutObject const& root);
    void create_child(LayoutObject const& record);
    TNotifyEvent bind_method(std::string const& name);

    static PropertySetter<TForm> const s_properties[];

    platform::Window* m_handle { nullptr };
    bool m_visible { false };
    std::string m_caption;
    int m_left { 0 };
    int m_top { 0 };
    int m_client_width { 0 };
    int m_client_height { 0 };
    std::vector<std::unique_ptr<TImage>> m_images;
};
