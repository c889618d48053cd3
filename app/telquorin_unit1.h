// The main form: start-up order, close handling, and the handlers of every part of the program.
#pragma once

#include <string>

#include "app/form1_design.h"
#include "tray/tray_obj.h"

class TForm1 : public TForm1Design {
public:
    explicit TForm1(TComponent* AOwner);
    ~TForm1() override;

    // Start and close.
    void FormCloseQuery(TObject* Sender, bool& CanClose);

    // Window layout and visibility.
    void ApplyWindowPos();
    void StoreWindowPos();
    void FormResize(TObject* Sender);
    void Button1Click(TObject* Sender);

    // Profile buttons.
    void CreateProfileButtons();
    void ProfileButtonClick(TObject* Sender);

    // Dialing.
    void DoDial(TObject* Sender);
    void ClientSocket1Connecting(TObject* Sender);
    void ClientSocket1Connect(TObject* Sender);
    void ClientSocket1Disconnect(TObject* Sender);

    // Number field and clipboard.
    void Edit1Change(TObject* Sender);
    void FormCreate(TObject* Sender);
    void Dispatch(TMessage& Message) override;
    void WMDrawClipboard(TMessage& Message);
    void WMChangeCBChain(TMessage& Message);
    void LeaveClipboardChain();

    // Tray menu.
    void TrayMenuClickHide(TObject* Sender);
    void TrayMenuClickExit(TObject* Sender);

    TrayObj Tray;  // constructed right after the design, destroyed first

private:
    bool session_ending_ = false;  // the close request comes from the end of the user's session
};

extern TForm1* Form1;
extern char caption_text[256];
extern char hint_text[256];
extern int tel_selected;         // 1-based selected profile, 0 for none
extern TButton* tel_buttons[3];  // the profile buttons, in profile order; owned by the form
extern const int row_height;     // height of the field and of every button

// Puts every unit-level global back to its state before the form is created.
void reset_unit_globals();
