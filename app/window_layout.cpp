#include "app/main_form.h"

// Each setter on its own and in this order; the arrangement then sets the height, so the stored
// height never survives start.
void TForm1::ApplyWindowPos() {
    SetLeft(cfg.left);
    SetTop(cfg.top);
    SetWidth(cfg.width);
    SetHeight(cfg.height);
    FormResize(this);
}

// The outer rectangle as it is now; what gets saved is decided when the settings are written.
void TForm1::StoreWindowPos() {
    cfg.left = Left();
    cfg.top = Top();
    cfg.width = Width();
    cfg.height = Height();
}

// Lays the controls out in one row (horizontal_layout) or two, from the client width and the
// field's designed left edge. Every value is read back from the controls as the steps go, and
// the result depends only on the client width, so the resize that the new client height may
// raise lays out the same again and stops there. A window too narrow for the controls gives the
// field a width of zero or less; the desktop shows that as it can.
void TForm1::FormResize(TObject*) {
    const int e = Edit1->Left();
    const int h = row_height;

    Button2->SetLeft(2);
    Button2->SetTop(2);
    Button2->SetHeight(h);
    Button2->SetWidth(e - 4);

    if (cfg.horizontal_layout) {
        int reserved = Button2->Width() + 2;
        for (int i = 0; i < TelCount(); ++i) reserved += tel_buttons[i]->Width() + 2;
        Edit1->SetWidth(ClientWidth() - reserved - Edit1->Left());
        Edit1->SetHeight(h);
        int x = Edit1->Left() + Edit1->Width();
        Button1->SetLeft(x + 2);
        Button1->SetTop(Button2->Top());
        Button1->SetWidth(Button2->Width());
        Button1->SetHeight(h);
        // Button1's right edge: the first profile button touches it.
        x = x + Button1->Width() + 2;
        for (int i = 0; i < TelCount(); ++i) {
            tel_buttons[i]->SetTop(Button1->Top());
            tel_buttons[i]->SetLeft(x);
            x = x + tel_buttons[i]->Width() + 2;
        }
    } else {
        Edit1->SetWidth(ClientWidth() - 10 - Edit1->Left());
        Edit1->SetHeight(h);
        Button1->SetLeft(2);
        Button1->SetTop(h + 4);
        Button1->SetWidth(Button2->Width());
        Button1->SetHeight(h);
        // The second row goes on under the field; buttons that do not fit run past the edge.
        int x = Edit1->Left();
        for (int i = 0; i < TelCount(); ++i) {
            tel_buttons[i]->SetTop(Button1->Top());
            tel_buttons[i]->SetLeft(x);
            x = x + tel_buttons[i]->Width() + 2;
        }
    }

    SetClientHeight(Button1->Top() + Button1->Height() + 2);
}

// The button shows only while the window does, so in practice this hides it.
void TForm1::Button1Click(TObject*) { SetVisible(!Visible()); }
