#include "app/main_form.h"

// Ten pixels per byte of the label, not the drawn width: the same window on every desktop.
int profile_button_width(const std::string& label) { return 10 * static_cast<int>(label.size()); }

// One button per accepted profile, in profile order. Placing them is the layout's job.
void TForm1::CreateProfileButtons() {
    for (int i = 0; i < TelCount(); ++i) {
        const std::string& label = cfg.profiles[i].label;
        TButton* b = new TButton(this);  // the form frees it
        tel_buttons[i] = b;
        b->SetParent(this);
        b->SetCaption(label);
        b->SetVisible(true);
        b->SetEnabled(true);
        b->SetHeight(Scaled(row_height));
        b->SetWidth(Scaled(profile_button_width(label)));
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

const Profile& TForm1::SelectedProfile() const {
    static const Profile none;
    return tel_selected >= 1 && tel_selected <= TelCount() ? cfg.profiles[tel_selected - 1] : none;
}
