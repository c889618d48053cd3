// The notification-area icon of a form: shows an icon with a tip and reports the clicks at it.
// What a click does is the form's business.
#pragma once

#include <functional>

#include "platform/desktop.h"
#include "platform/forms.h"

// The message the shell sends the form for mouse activity at the icon; LParam is the mouse message.
constexpr unsigned WM_TRAYNOTIFY = WM_APP + 123;

class TrayObj {
public:
    // Adds the icon with the application's icon and title and hooks the form's window procedure;
    // a null form means the application's main form.
    TrayObj(TForm* form, TImageList* images);
    // Unhooks and removes the icon, while the form's window still exists.
    ~TrayObj();
    TrayObj(const TrayObj&) = delete;
    TrayObj& operator=(const TrayObj&) = delete;

    // Sees every message of the form first, reports the clicks at the icon, and passes each
    // message on.
    void TrayWndProc(TMessage& Message);

    std::function<void()> OnClick;        // the left button pressed at the icon
    std::function<void()> OnDblClick;     // the left button double-clicked at the icon
    std::function<void()> OnContextMenu;  // the right button pressed at the icon
    // Image `index` of the list (past the end: the last), or the application's icon when negative
    // or when there is no image.
    bool SetIcon(int index);
    // At most 127 bytes of `text`; null gives an empty tip.
    bool SetTip(const char* text);
    // A short notice beside the icon (the shell's balloon): at most 63 bytes of `title` and 255
    // of `text`; `warning` picks the warning icon over the information icon. A click on the
    // notice runs `on_click`; a later notice replaces it, with its own or with nothing.
    bool ShowNotice(const char* title, const char* text, bool warning = false, std::function<void()> on_click = {});

    TForm* form = nullptr;
    TImageList* images = nullptr;
    TWndMethod old_wndproc;
    NotifyIconData nid;
    TIcon* icon = nullptr;

private:
    std::function<void()> notice_click_;  // what a click on the last notice does
};
