#include "capture/clipboard_watcher.h"

#include "platform/desktop.h"

namespace {

bool clipboard_has_text() {
    return desktop().IsClipboardFormatAvailable(CF_TEXT) || desktop().IsClipboardFormatAvailable(CF_OEMTEXT);
}

}  // namespace

void ClipboardWatcher::Join(WindowHandle self) { next_viewer_ = desktop().SetClipboardViewer(self); }

void ClipboardWatcher::Leave(WindowHandle self) { desktop().ChangeClipboardChain(self, next_viewer_); }

bool ClipboardWatcher::ReadText() {
    // Asked before opening, so that a picture or files never hold the clipboard for us.
    if (!clipboard_has_text()) return false;
    if (!desktop().OpenClipboard(0)) return false;  // another window holds it: skip this change
    // The owner may have emptied it in between.
    if (!clipboard_has_text()) {
        desktop().CloseClipboard();
        return false;
    }
    // CF_TEXT also for OEM or Unicode text: the system converts to the ANSI code page.
    ClipboardHandle data = desktop().GetClipboardData(CF_TEXT);
    const char* text = data ? desktop().GlobalLock(data) : nullptr;
    text_ = text ? text : "";
    if (text) desktop().GlobalUnlock(data);
    desktop().CloseClipboard();
    return true;
}

void ClipboardWatcher::PassOn(const TMessage& change_notice) {
    if (next_viewer_)
        desktop().SendMessage(next_viewer_, WM_DRAWCLIPBOARD, change_notice.WParam, change_notice.LParam);
}

void ClipboardWatcher::ChainChanged(TMessage& Message) {
    if (Message.WParam == next_viewer_)
        next_viewer_ = static_cast<WindowHandle>(Message.LParam);
    else if (next_viewer_)
        desktop().SendMessage(next_viewer_, WM_CHANGECBCHAIN, Message.WParam, Message.LParam);
    Message.Result = 0;
}
