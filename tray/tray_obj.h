// The notification-area icon of the form, its mouse notices and its menu.
#pragma once

#include "platform/desktop.h"
#include "platform/forms.h"

// The message the shell sends the form for mouse activity at the icon; LParam is the mouse message.
constexpr unsigned WM_TRAYNOTIFY = WM_APP + 123;

class TrayObj {
public:
    // Adds the icon with the application's icon and title and hooks the form's window procedure;
    // a null form means the application's main form.
    TrayObj(TForm* form, TImageList* images, TPopupMenu* menu);
    // Unhooks and removes the icon, while the form's window still exists.
    ~TrayObj();
    TrayObj(const TrayObj&) = delete;
    TrayObj& operator=(const TrayObj&) = delete;

    // Sees every message of the form first and passes each one on.
    void TrayWndProc(TMessage& Message);
    // Image `index` of the list (past the end: the last), or the application's icon when negative
    // or when there is no image.
    bool SetIcon(int index);
    // At most 127 bytes of `text`; null gives an empty tip.
    bool SetTip(const char* text);

    TForm* form = nullptr;
    TImageList* images = nullptr;
    TPopupMenu* menu = nullptr;
    TWndMethod old_wndproc;
    NotifyIconData nid;
    TIcon* icon = nullptr;
};
