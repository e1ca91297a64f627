// TImage: a picture area. It has no system window of its own; the window that
// owns it draws it inside the area's rectangle.
#pragma once

#include "platform/platform.h"
#include "ui/component.h"
#include "ui/layout_properties.h"
#include "ui/picture.h"

#include <span>

class TForm;

class TImage : public TComponent {
public:
    explicit TImage(TForm* parent);
    ~TImage() override;
    TImage(TImage const&) = delete;
    TImage& operator=(TImage const&) = delete;

    char const* class_name() const override { return "TImage"; }

    TPicture& Picture() { return m_picture; }
    TPicture const& Picture() const { return m_picture; }

    // The area in its window's client coordinates. It keeps its stored
    // position and size whatever the window's size and the picture's.
    platform::Rect bounds_rect() const { return { m_left, m_top, m_left + m_width, m_top + m_height }; }

    // Applies the stored properties of the area's layout record.
    void apply_layout(LayoutObject const& record);
    // Hands the picture to the window system if it changed since; painting
    // does it too, this only lets the work overlap with the window's mapping.
    // A failure is thrown once; the area then stays empty until the picture
    // changes.
    void update_bitmap();
    // Draws the picture at its natural size from the area's top-left corner,
    // clipped to the area. Without a picture the area draws nothing.
    void paint(platform::Canvas& canvas);

private:
    void picture_changed();
    void read_picture_data(std::span<std::uint8_t const> data);
    void release_bitmap();

    static PropertySetter<TImage> const s_properties[];

    TForm* m_parent { nullptr };
    int m_left { 0 };
    int m_top { 0 };
    int m_width { 0 };
    int m_height { 0 };
    TPicture m_picture;
    // The picture as the window system holds it; made at the first paint
    // after each change.
    platform::Bitmap* m_bitmap { nullptr };
    bool m_bitmap_current { false };
};
