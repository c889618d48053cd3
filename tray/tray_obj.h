// The notification-area icon of the form, its mouse notices and its menu.
#pragma once

#include "platform/desktop.h"
#include "platform/forms.h"

class TrayObj {
public:
    TrayObj(TForm* form, TImageList* images, TPopupMenu* menu);
    ~TrayObj();
    TrayObj(const TrayObj&) = delete;
    TrayObj& operator=(const TrayObj&) = delete;

    void TrayWndProc(TMessage& Message);
    bool SetIcon(int index);
    bool SetTip(const char* text);

    TForm* form = nullptr;
    TImageList* images = nullptr;
    TPopupMenu* menu = nullptr;
    TWndMethod old_wndproc;
    NotifyIconData nid;
    TIcon* icon = nullptr;
};
