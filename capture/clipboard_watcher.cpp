#include "capture/clipboard_watcher.h"

#include "app/telquorin_unit1.h"
#include "capture/number_field.h"
#include "platform/desktop.h"

WindowHandle next_viewer = 0;
int clip_reading = 0;
std::string clip_text;

namespace {

bool clipboard_has_text() {
    return desktop().IsClipboardFormatAvailable(CF_TEXT) || desktop().IsClipboardFormatAvailable(CF_OEMTEXT);
}

}  // namespace

bool read_clipboard_text(std::string& out) {
    if (!clip_reading) return false;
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
    out = text ? text : "";
    if (text) desktop().GlobalUnlock(data);
    desktop().CloseClipboard();
    return true;
}

void TForm1::FormCreate(TObject*) {
    // The registration's own notice arrives inside this call, while next_viewer is still empty,
    // so it is read but passed on to no one.
    next_viewer = desktop().SetClipboardViewer(Handle());
}

void TForm1::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_DRAWCLIPBOARD:
        WMDrawClipboard(Message);
        break;
    case WM_CHANGECBCHAIN:
        WMChangeCBChain(Message);
        break;
    case WM_QUERYENDSESSION:
        // The framework answers it with the close query; FormCloseQuery must know who asks.
        session_ending_ = true;
        TForm1Design::Dispatch(Message);
        session_ending_ = false;
        break;
    default:
        TForm1Design::Dispatch(Message);
    }
}

void TForm1::WMDrawClipboard(TMessage& Message) {
    clip_reading = 1;
    if (read_clipboard_text(clip_text)) {
        // The field is set only with new digits; setting the same text again changes nothing.
        if (extract_digits(clip_text.c_str(), tel_to)) Edit1->SetText(tel_to);
    }
    clip_reading = 0;
    // Every notice goes on, whatever it brought: the viewers behind us depend on it.
    if (next_viewer) desktop().SendMessage(next_viewer, WM_DRAWCLIPBOARD, Message.WParam, Message.LParam);
}

void TForm1::WMChangeCBChain(TMessage& Message) {
    if (Message.WParam == next_viewer)
        next_viewer = static_cast<WindowHandle>(Message.LParam);
    else if (next_viewer)
        desktop().SendMessage(next_viewer, WM_CHANGECBCHAIN, Message.WParam, Message.LParam);
    Message.Result = 0;
}

void TForm1::LeaveClipboardChain() { desktop().ChangeClipboardChain(Handle(), next_viewer); }
