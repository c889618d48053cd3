// The clipboard viewer chain and clipboard reading, by the real calls. The program's watcher
// keeps the chain sound itself (it forwards both notices and leaves with its successor); these
// only pass its calls through.
#include "platform/win32/win32_desktop.h"

#include <cstring>

#include "platform/windows_clipboard.h"

WindowHandle Win32Desktop::SetClipboardViewer(WindowHandle wnd) {
    return to_handle(::SetClipboardViewer(to_hwnd(wnd)));
}

bool Win32Desktop::ChangeClipboardChain(WindowHandle wnd, WindowHandle next) {
    return ::ChangeClipboardChain(to_hwnd(wnd), to_hwnd(next)) != FALSE;
}

std::intptr_t Win32Desktop::SendMessage(WindowHandle wnd, unsigned msg, std::uintptr_t w,
                                        std::intptr_t l) {
    return SendMessageA(to_hwnd(wnd), msg, static_cast<WPARAM>(w), static_cast<LPARAM>(l));
}

bool Win32Desktop::CopyMarkedSecret() { return windows_copy_marked_secret(*this); }

bool Win32Desktop::ReadCopiedText(std::string& text) { return windows_read_clipboard_text(*this, text); }

// The clipboard takes a movable global block that it owns once SetClipboardData succeeded; lines
// end in CR LF, as Windows programs paste them.
// https://learn.microsoft.com/windows/win32/dataxchg/using-the-clipboard#copying-information-to-the-clipboard
bool Win32Desktop::PutTextOnClipboard(const std::string& text) {
    std::string crlf;
    for (char c : text) {
        if (c == '\n' && (crlf.empty() || crlf.back() != '\r')) crlf += '\r';
        crlf += c;
    }
    HWND owner = ApplicationWindow() ? to_hwnd(ApplicationWindow()) : nullptr;
    if (!::OpenClipboard(owner)) return false;
    bool done = false;
    if (::EmptyClipboard()) {
        HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, crlf.size() + 1);
        char* bytes = mem ? static_cast<char*>(::GlobalLock(mem)) : nullptr;
        if (bytes) {
            std::memcpy(bytes, crlf.c_str(), crlf.size() + 1);
            ::GlobalUnlock(mem);
            done = ::SetClipboardData(CF_TEXT, mem) != nullptr;
        }
        if (mem && !done) ::GlobalFree(mem);
    }
    ::CloseClipboard();
    return done;
}

unsigned Win32Desktop::RegisterClipboardFormat(const char* name) {
    return ::RegisterClipboardFormatA(name);
}

bool Win32Desktop::IsClipboardFormatAvailable(unsigned format) {
    return ::IsClipboardFormatAvailable(format) != FALSE;
}

bool Win32Desktop::OpenClipboard(WindowHandle owner) {
    return ::OpenClipboard(to_hwnd(owner)) != FALSE;
}

ClipboardHandle Win32Desktop::GetClipboardData(unsigned format) {
    return reinterpret_cast<ClipboardHandle>(::GetClipboardData(format));
}

// Clipboard text ends at its first NUL, but nothing makes the program that put it there write
// one, and Windows hands the block out as it was given. The block ends at its GlobalSize
// (https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-globalsize): a block with a
// NUL inside is handed on as it is; the text of one without is copied and terminated here, so
// that no reader goes past its end.
const char* Win32Desktop::GlobalLock(ClipboardHandle h) {
    if (!h) return nullptr;
    auto mem = reinterpret_cast<HGLOBAL>(h);
    const auto* bytes = static_cast<const char*>(::GlobalLock(mem));
    if (!bytes) return nullptr;
    SIZE_T size = ::GlobalSize(mem);  // 0 on failure: then nothing of it is read
    if (std::memchr(bytes, '\0', size)) return bytes;
    unterminated_text_.assign(bytes, size);
    return unterminated_text_.c_str();
}

void Win32Desktop::GlobalUnlock(ClipboardHandle h) {
    if (h) ::GlobalUnlock(reinterpret_cast<HGLOBAL>(h));
    std::string().swap(unterminated_text_);  // a copied clipboard may be large: give it back
}

bool Win32Desktop::CloseClipboard() { return ::CloseClipboard() != FALSE; }
