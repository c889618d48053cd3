// The main form as designed: its controls and the properties fixed in the design. The program's
// behaviour lives in TForm1, which derives from it.
#pragma once

#include "platform/forms.h"

class TForm1Design : public TForm {
public:
    explicit TForm1Design(TComponent* AOwner);

    TEdit* Edit1 = nullptr;      // the number field
    TButton* Button1 = nullptr;  // show/hide
    TButton* Button2 = nullptr;  // dial
    TImageList* TrayIcons = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem* TrayMenu1 = nullptr;  // show/hide
    TMenuItem* TrayMenu2 = nullptr;  // dial
    TMenuItem* TrayMenu3 = nullptr;  // exit
    TMenuItem* TrayMenuSettings = nullptr;  // the settings window, before exit
    TMenuItem* TrayMenuRecent = nullptr;    // the recent calls, before the settings
    // Opens the look-up address for the last caller; in the menu, before the settings item, only
    // while a look-up address is set.
    TMenuItem* TrayMenuLookUp = nullptr;

    TBorderStyle BorderStyle() const { return TBorderStyle::bsSizeToolWin; }
    // The caption bar shows no system menu, so no close, minimise or maximise box.
    bool HasSystemMenu() const { return false; }
    bool HorzScrollBarVisible() const { return false; }
    TColor Color() const { return clBtnFace; }  // the background; the text colour is the font's
};
