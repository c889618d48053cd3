#include "capture/clipboard_watcher.h"

#include "platform/desktop.h"

void ClipboardWatcher::Join(WindowHandle self) { next_viewer_ = desktop().SetClipboardViewer(self); }

void ClipboardWatcher::Leave(WindowHandle self) { desktop().ChangeClipboardChain(self, next_viewer_); }

// A password manager's secret is left alone: never read, so a copied PIN never becomes the number
// or reaches the log. The desktop's own transient copy of a selection is no copy of the user's.
bool ClipboardWatcher::ReadText() {
    if (desktop().ClipboardChangeIsTransient()) return false;
    if (desktop().CopyMarkedSecret()) return false;
    return desktop().ReadCopiedText(text_);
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
