#include "app/form1_design.h"

TForm1Design::TForm1Design(TComponent* AOwner) : TForm(AOwner) {
    SetConstraints(100, 50);
    SetBounds(200, 100, 320, 80);  // replaced at start
    SetCaption("Telquorin");

    Edit1 = new TEdit(this);
    Edit1->SetParent(this);
    Edit1->SetBounds(96, 0, 121, 20);
    Edit1->SetText("Tel");
    Edit1->SetTabOrder(0);

    Button1 = new TButton(this);
    Button1->SetParent(this);
    Button1->SetBounds(2, 24, 92, 20);
    // The buttons' own font, in red: it stands apart from Dial without looking like code.
    TFont red;
    red.Color = clRed;
    Button1->SetFont(red);
    Button1->SetTabOrder(1);

    Button2 = new TButton(this);
    Button2->SetParent(this);
    Button2->SetBounds(2, 2, 92, 20);
    Button2->SetTabOrder(2);

    TrayIcons = new TImageList(this);
    for (IconHandle image = 0x1C01; image <= 0x1C04; ++image) TrayIcons->Add(image);

    PopupMenu1 = new TPopupMenu(this);
    TrayMenu1 = new TMenuItem(PopupMenu1);
    TrayMenu2 = new TMenuItem(PopupMenu1);
    TrayMenu3 = new TMenuItem(PopupMenu1);
    TrayMenuSettings = new TMenuItem(PopupMenu1);
    TrayMenuRecent = new TMenuItem(PopupMenu1);
    TrayMenuLookUp = new TMenuItem(PopupMenu1);
    PopupMenu1->Items = {TrayMenu1, TrayMenu2, TrayMenuRecent, TrayMenuLookUp, TrayMenuSettings, TrayMenu3};

}
