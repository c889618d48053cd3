// Reading the clipboard the Windows way, for the desktops that keep its shape (Win32 itself and
// the headless stand-in): formats, open, read, close. `Clipboard` offers the calls of the same
// names.
#pragma once

#include <string>

#include "platform/messages.h"

// Password managers put this registered format beside a secret they copy; clipboard monitors
// are to leave such a copy alone, so a copied PIN never becomes the number or reaches the log.
// https://learn.microsoft.com/windows/win32/dataxchg/clipboard-formats#cloud-clipboard-and-clipboard-history-formats
constexpr char kExcludeFromMonitorsFormat[] = "ExcludeClipboardContentFromMonitorProcessing";

template <class Clipboard>
bool windows_copy_marked_secret(Clipboard& c) {
    const unsigned exclude = c.RegisterClipboardFormat(kExcludeFromMonitorsFormat);
    return exclude && c.IsClipboardFormatAvailable(exclude);
}

template <class Clipboard>
bool windows_clipboard_has_text(Clipboard& c) {
    return c.IsClipboardFormatAvailable(CF_TEXT) || c.IsClipboardFormatAvailable(CF_OEMTEXT);
}

// The clipboard's text as CF_TEXT (the system converts OEM and Unicode text to the ANSI code
// page); false when there is none, or another window holds the clipboard. A text the owner
// fails to render reads as empty.
template <class Clipboard>
bool windows_read_clipboard_text(Clipboard& c, std::string& text) {
    // Asked before opening, so that a picture or files never hold the clipboard for us.
    if (!windows_clipboard_has_text(c)) return false;
    if (!c.OpenClipboard(0)) return false;  // another window holds it: skip this change
    // The owner may have emptied it in between.
    if (!windows_clipboard_has_text(c)) {
        c.CloseClipboard();
        return false;
    }
    ClipboardHandle data = c.GetClipboardData(CF_TEXT);
    const char* bytes = data ? c.GlobalLock(data) : nullptr;
    text = bytes ? bytes : "";
    if (bytes) c.GlobalUnlock(data);
    c.CloseClipboard();
    return true;
}
