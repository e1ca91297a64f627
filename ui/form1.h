// The program's main window: two picture areas, the upper one receiving the
// logo when the window is shown.
#pragma once

#include "ui/form.h"
#include "ui/image.h"

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* owner)
        : TForm(owner)
    {
    }

    char const* class_name() const override { return "TForm1"; }

    TImage* Image1 { nullptr };
    TImage* Image2 { nullptr };
    void FormShow(TObject* sender);

protected:
    std::vector<std::string_view> layout_classes() const override;
    std::span<FieldBinding const> published_fields() const override;
    std::span<MethodBinding const> published_methods() const override;
};

extern TForm1* Form1;
