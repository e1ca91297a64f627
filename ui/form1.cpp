/*
 * Gives the base window what it needs to tie a stored layout to this class: the layout name,
 * appended after those of the base class, and tables that map stored names to fields and handlers.
 */
#include "form1.h"

TForm1* Form1 = nullptr;

namespace {

template<TImage* TForm1::*field>
void bind_field(TForm& form, TImage* image)
{
    // The downcast holds only while the form passed is the one whose table supplied this binder.
    static_cast<TForm1&>(form).*field = image;
}

} // namespace

std::vector<std::string_view> TForm1::layout_classes() const
{
    auto classes = TForm::layout_classes();
    classes.push_back("TForm1");
    return classes;
}

std::span<TForm::FieldBinding const> TForm1::published_fields() const
{
    static FieldBinding const fields[] = {
        { "Image1", bind_field<&TForm1::Image1> },
        { "Image2", bind_field<&TForm1::Image2> },
    };
    return fields;
}

std::span<TForm::MethodBinding const> TForm1::published_methods() const
{
    static MethodBinding const methods[] = {
        { "FormShow", [](TForm& form, TObject* sender) { static_cast<TForm1&>(form).FormShow(sender); } },
    };
    return methods;
}

void TForm1::FormShow(TObject*)
{
    Image1->Picture().load_from_file("img/logo.png");
}
