// The notification icon and the popup menu.
#include <cstddef>
#include <cstring>

#include "platform/win32/win32_desktop.h"

// The program fills our record, which is the ANSI notification-icon record up to and including
// the balloon fields (488 bytes in a 32-bit build), and hands it over as it is.
static_assert(sizeof(NotifyIconData) == NOTIFYICONDATAA_V2_SIZE, "record size");
static_assert(offsetof(NotifyIconData, hWnd) == offsetof(NOTIFYICONDATAA, hWnd), "hWnd");
static_assert(offsetof(NotifyIconData, uCallbackMessage) ==
                  offsetof(NOTIFYICONDATAA, uCallbackMessage),
              "uCallbackMessage");
static_assert(offsetof(NotifyIconData, hIcon) == offsetof(NOTIFYICONDATAA, hIcon), "hIcon");
static_assert(offsetof(NotifyIconData, szTip) == offsetof(NOTIFYICONDATAA, szTip), "szTip");
static_assert(offsetof(NotifyIconData, szInfo) == offsetof(NOTIFYICONDATAA, szInfo), "szInfo");
static_assert(offsetof(NotifyIconData, dwInfoFlags) == offsetof(NOTIFYICONDATAA, dwInfoFlags),
              "dwInfoFlags");

bool Win32Desktop::ShellNotifyIcon(unsigned message, const NotifyIconData& data) {
    NOTIFYICONDATAA nid;
    std::memset(&nid, 0, sizeof nid);
    std::memcpy(&nid, &data, sizeof data);
    return Shell_NotifyIconA(message, &nid) != FALSE;
}

int Win32Desktop::TrackPopupMenu(TPopupMenu& menu, int x, int y) {
    HMENU popup = CreatePopupMenu();
    if (!popup) return -1;
    // Command 0 means "nothing chosen", so item i is command i + 1.
    for (size_t i = 0; i < menu.Items.size(); ++i) {
        AppendMenuA(popup, MF_STRING | (menu.Items[i]->Enabled ? 0u : static_cast<UINT>(MF_GRAYED)), i + 1,
                    menu.Items[i]->Caption().c_str());
    }
    // The menu belongs to the main form, which the program has brought to the foreground;
    // without a foreground owner the menu would not close when the user clicks elsewhere.
    HWND owner = nullptr;
    if (Application && Application->MainForm()) owner = to_hwnd(Application->MainForm()->Handle());
    if (!owner) owner = to_hwnd(ApplicationWindow());
    int command = static_cast<int>(::TrackPopupMenu(
        popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr));
    // A menu shown for a notification icon needs a message to its owner afterwards, or the
    // next one fails to open (Microsoft KB135788).
    PostMessageA(owner, WM_NULL, 0, 0);
    DestroyMenu(popup);
    return command - 1;
}
