#include "app/main_form.h"
#include "platform/desktop.h"

#include <algorithm>

// Each setter on its own and in this order; the arrangement then sets the height, so the stored
// height never survives start.
void TForm1::ApplyWindowPos(const WindowPlace& place, bool one_row) {
    one_row_ = one_row;
    SetLeft(place.left);
    SetTop(place.top);
    SetWidth(place.width);
    SetHeight(place.height);
    FormResize(this);
}

// The outer rectangle as it is now; what gets saved is decided when the settings are written.
void TForm1::ArrangeInOneRow(bool one_row) {
    one_row_ = one_row;
    FormResize(this);
}

WindowPlace TForm1::StoreWindowPos() const { return {Left(), Top(), Width(), Height()}; }

// Lays the controls out in one row (horizontal_layout) or two, from the client width and the
// field's designed left edge. Every value is read back from the controls as the steps go, and
// the result depends only on the client width, so the resize that the new client height may
// raise lays out the same again and stops there. One row needs its buttons' widths and room
// for a number: the window keeps at least that width, so the field never vanishes behind the
// buttons. In two rows a window too narrow for the controls gives the field a width of zero or
// less; the desktop shows that as it can.
void TForm1::FormResize(TObject*) {
    const int e = Edit1->Left();
    const int h = Scaled(row_height);
    const int gap = Scaled(2);

    Button2->SetLeft(gap);
    Button2->SetTop(gap);
    Button2->SetHeight(h);
    Button2->SetWidth(e - Scaled(4));

    if (one_row_) {
        int buttons = Button2->Width() + gap;  // Button1 and its gap
        for (int i = 0; i < TelCount(); ++i) buttons += tel_buttons[i]->Width() + gap;
        // A narrower window is widened, which lays out anew from here; the same holds after
        // the user narrows it. Not while the window already has the size of a screen whose DPI
        // it has not taken yet (Windows sizes it before it tells of the new DPI): the widths
        // here are still the old screen's.
        const int needed = e + Scaled(min_field_width) + buttons;
        if (ClientWidth() < needed && desktop().WindowDpi(Handle()) == dpi_) SetClientWidth(needed);
        Edit1->SetWidth(ClientWidth() - buttons - Edit1->Left());
        Edit1->SetTop(Button2->Top());
        Edit1->SetHeight(h);
        int x = Edit1->Left() + Edit1->Width();
        Button1->SetLeft(x + gap);
        Button1->SetTop(Button2->Top());
        Button1->SetWidth(Button2->Width());
        Button1->SetHeight(h);
        // Button1's right edge: the first profile button touches it.
        x = x + Button1->Width() + gap;
        for (int i = 0; i < TelCount(); ++i) {
            tel_buttons[i]->SetTop(Button1->Top());
            tel_buttons[i]->SetLeft(x);
            x = x + tel_buttons[i]->Width() + gap;
        }
    } else {
        Edit1->SetWidth(ClientWidth() - Scaled(10) - Edit1->Left());
        Edit1->SetTop(Button2->Top());
        Edit1->SetHeight(h);
        Button1->SetLeft(gap);
        Button1->SetTop(h + Scaled(4));
        Button1->SetWidth(Button2->Width());
        Button1->SetHeight(h);
        // The second row goes on under the field; buttons that do not fit run past the edge.
        int x = Edit1->Left();
        for (int i = 0; i < TelCount(); ++i) {
            tel_buttons[i]->SetTop(Button1->Top());
            tel_buttons[i]->SetLeft(x);
            x = x + tel_buttons[i]->Width() + gap;
        }
    }

    SetClientHeight(Button1->Top() + Button1->Height() + gap);
}

// Rounded as MulDiv rounds, the way Windows scales its own metrics.
int TForm1::Scaled(int pixels_at_96) const { return (pixels_at_96 * dpi_ + 48) / 96; }

// Everything is scaled from its 96-DPI figure, never from the last scaled one, so moving back
// and forth between screens cannot drift. Fonts keep their style (the selected profile's bold).
// The window's outer size is the system's: after a move it is the suggested rectangle, and the
// settings file keeps what the window measures on screen.
void TForm1::ScaleTo(int dpi) {
    if (dpi <= 0 || dpi == dpi_) return;
    dpi_ = dpi;
    auto scale_font = [this](TControl* c, int height_at_96) {
        TFont f = c->Font();
        f.Height = Scaled(height_at_96);
        c->SetFont(f);
    };
    Edit1->SetHeight(Scaled(row_height));
    scale_font(Edit1, TFont{}.Height);
    scale_font(Button2, TFont{}.Height);
    scale_font(Button1, showhide_font_96_);
    for (int i = 0; i < TelCount(); ++i) {
        tel_buttons[i]->SetHeight(Scaled(row_height));
        scale_font(tel_buttons[i], TFont{}.Height);
        tel_buttons[i]->SetWidth(ProfileButtonWidth(profile_labels_[i]));
    }
    Edit1->SetLeft(ButtonColumn());
    FormResize(this);
}

// Measured in each button's own font, with the margin a profile button gets: a German
// "Zeigen/Verbergen" needs more than the designed column.
int TForm1::ButtonColumn() const {
    const int captions = std::max(desktop().TextWidth(Button1->Font(), Button1->Caption()),
                                  desktop().TextWidth(Button2->Font(), Button2->Caption()));
    return std::max(Scaled(field_left_), captions + Scaled(profile_button_margin) + Scaled(4));
}

void TForm1::FitButtonCaptions() {
    Edit1->SetLeft(ButtonColumn());
    FormResize(this);
}

// The button shows only while the window does, so in practice this hides it.
void TForm1::Button1Click(TObject*) { SetVisible(!Visible()); }
