#include "app/main_form.h"
#include "platform/desktop.h"

#include <algorithm>

// Measured, not counted: bytes say little of a drawn width ("WWW" against "iii", or a UTF-8
// umlaut of two bytes), and the font is the one the button shows on this screen.
int TForm1::ProfileButtonWidth(const std::string& label) const {
    TFont bold;
    bold.Height = Scaled(TFont{}.Height);
    bold.Style = fsBold;
    return desktop().TextWidth(bold, label) + Scaled(profile_button_margin);
}

// Placing them is the layout's job.
void TForm1::CreateProfileButtons(const std::vector<std::string>& labels) {
    for (TButton*& b : tel_buttons) {
        delete b;
        b = nullptr;
    }
    profile_labels_.assign(labels.begin(), labels.begin() + std::min<size_t>(labels.size(), 3));
    for (int i = 0; i < TelCount(); ++i) {
        const std::string& label = profile_labels_[i];
        TButton* b = new TButton(this);  // the form frees it
        tel_buttons[i] = b;
        b->SetParent(this);
        b->SetCaption(label);
        b->SetVisible(true);
        b->SetEnabled(true);
        b->SetHeight(Scaled(row_height));
        b->SetWidth(ProfileButtonWidth(label));
        b->OnClick = [this](TObject* s) { ProfileButtonClick(s); };
        b->SetFontStyle(0);
    }
    if (TelCount() >= 1) {
        tel_selected = 1;
        tel_buttons[0]->SetFontStyle(fsBold);
    } else {
        tel_selected = 0;
    }
}

// The selected profile's button alone shows bold.
void TForm1::ProfileButtonClick(TObject* Sender) {
    for (int i = 0; i < TelCount(); ++i) {
        if (tel_buttons[i] == Sender) {
            tel_buttons[i]->SetFontStyle(fsBold);
            tel_selected = i + 1;
        } else {
            tel_buttons[i]->SetFontStyle(0);
        }
    }
}
