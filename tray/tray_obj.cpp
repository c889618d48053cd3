#include "tray/tray_obj.h"

#include <cstring>

#include "platform/application.h"

TrayObj::TrayObj(TForm* f, TImageList* i)
    : form(f ? f : (Application ? Application->MainForm() : nullptr)), images(i) {
    old_wndproc = form->WindowProc;
    icon = new TIcon;

    form->WindowProc = TWndMethod::Of<TrayObj, &TrayObj::TrayWndProc>(this);
    bool added = false;
    try {
        nid = NotifyIconData();
        nid.cbSize = sizeof(NotifyIconData);
        nid.hWnd = form->Handle();  // creates the window now if it does not exist yet
        nid.uID = 1;
        nid.uFlags = NIF_MESSAGE;
        nid.uCallbackMessage = WM_TRAYNOTIFY;
        added = desktop().ShellNotifyIcon(NIM_ADD, nid);
        SetIcon(-1);
        SetTip(Application ? Application->Title().c_str() : "");
    } catch (...) {
        // A constructor that fails gets no destructor: undo here what it would have undone.
        form->WindowProc = old_wndproc;
        nid.uFlags = 0;
        if (added) desktop().ShellNotifyIcon(NIM_DELETE, nid);
        delete icon;
        icon = nullptr;
        throw;
    }
}

TrayObj::~TrayObj() {
    form->WindowProc = old_wndproc;
    nid.uFlags = 0;
    desktop().ShellNotifyIcon(NIM_DELETE, nid);
    delete icon;
}

void TrayObj::TrayWndProc(TMessage& Message) {
    if (Message.Msg == WM_TRAYNOTIFY) {
        if (Message.LParam == WM_LBUTTONDOWN && OnClick) OnClick();
        if (Message.LParam == WM_LBUTTONDBLCLK && OnDblClick) OnDblClick();
        if (Message.LParam == WM_RBUTTONDOWN && OnContextMenu) OnContextMenu();
        // A copy: the action may show another notice, which replaces the stored one.
        if (Message.LParam == NIN_BALLOONUSERCLICK && notice_click_) {
            const std::function<void()> click = notice_click_;
            click();
        }
    }
    if (old_wndproc) old_wndproc(Message);
}

bool TrayObj::SetIcon(int index) {
    int count = images ? images->Count() : 0;
    if (index >= count) index = count - 1;
    IconHandle shown = 0;
    if (index < 0) {
        shown = Application ? Application->Icon() : 0;
    } else {
        images->GetIcon(index, *icon);
        shown = icon->Handle();
    }
    nid.uFlags = NIF_ICON;
    nid.hIcon = shown;
    return desktop().ShellNotifyIcon(NIM_MODIFY, nid);
}

namespace {
template <std::size_t N>
void copy_bounded(char (&to)[N], const char* from) {
    const char* s = from ? from : "";
    std::size_t n = 0;
    while (n < N - 1 && s[n]) ++n;
    std::memcpy(to, s, n);
    to[n] = '\0';
}
}  // namespace

bool TrayObj::ShowNotice(const char* title, const char* text, bool warning, std::function<void()> on_click) {
    notice_click_ = std::move(on_click);
    copy_bounded(nid.szInfoTitle, title);
    copy_bounded(nid.szInfo, text);
    nid.dwInfoFlags = warning ? NIIF_WARNING : NIIF_INFO;
    nid.uTimeoutOrVersion = 10000;  // ignored since Windows Vista, which follows its own settings
    nid.uFlags = NIF_INFO;
    bool shown = desktop().ShellNotifyIcon(NIM_MODIFY, nid);
    // The record is sent whole with every later change: the notice must not come again.
    nid.szInfo[0] = '\0';
    nid.szInfoTitle[0] = '\0';
    return shown;
}

bool TrayObj::SetTip(const char* text) {
    const char* tip = text ? text : "";
    size_t n = 0;
    while (n < sizeof nid.szTip - 1 && tip[n]) ++n;
    std::memcpy(nid.szTip, tip, n);
    nid.szTip[n] = '\0';
    nid.szTip[sizeof nid.szTip - 1] = '\0';
    nid.uFlags = NIF_TIP;
    return desktop().ShellNotifyIcon(NIM_MODIFY, nid);
}
