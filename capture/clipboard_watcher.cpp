#include "capture/clipboard_watcher.h"

#include "platform/desktop.h"

namespace {

// Password managers put this registered format beside a secret they copy; clipboard monitors
// are to leave such a copy alone, so a copied PIN never becomes the number or reaches the log.
// https://learn.microsoft.com/windows/win32/dataxchg/clipboard-formats#cloud-clipboard-and-clipboard-history-formats
constexpr char kExcludeFromMonitors[] = "ExcludeClipboardContentFromMonitorProcessing";

bool clipboard_has_text(unsigned exclude_format) {
    if (exclude_format && desktop().IsClipboardFormatAvailable(exclude_format)) return false;
    return desktop().IsClipboardFormatAvailable(CF_TEXT) || desktop().IsClipboardFormatAvailable(CF_OEMTEXT);
}

}  // namespace

// The format's number is known before the registration brings its first notice.
void ClipboardWatcher::Join(WindowHandle self) {
    exclude_format_ = desktop().RegisterClipboardFormat(kExcludeFromMonitors);
    next_viewer_ = desktop().SetClipboardViewer(self);
}

void ClipboardWatcher::Leave(WindowHandle self) { desktop().ChangeClipboardChain(self, next_viewer_); }

bool ClipboardWatcher::ReadText() {
    // Asked before opening, so that a picture or files never hold the clipboard for us.
    if (!clipboard_has_text(exclude_format_)) return false;
    if (!desktop().OpenClipboard(0)) return false;  // another window holds it: skip this change
    // The owner may have emptied it in between.
    if (!clipboard_has_text(exclude_format_)) {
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
