// The clipboard viewer chain and clipboard reading, by the real calls. The program's watcher
// keeps the chain sound itself (it forwards both notices and leaves with its successor); these
// only pass its calls through.
#include "platform/win32/win32_desktop.h"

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

bool Win32Desktop::IsClipboardFormatAvailable(unsigned format) {
    return ::IsClipboardFormatAvailable(format) != FALSE;
}

bool Win32Desktop::OpenClipboard(WindowHandle owner) {
    return ::OpenClipboard(to_hwnd(owner)) != FALSE;
}

ClipboardHandle Win32Desktop::GetClipboardData(unsigned format) {
    return reinterpret_cast<ClipboardHandle>(::GetClipboardData(format));
}

const char* Win32Desktop::GlobalLock(ClipboardHandle h) {
    if (!h) return nullptr;
    return static_cast<const char*>(::GlobalLock(reinterpret_cast<HGLOBAL>(h)));
}

void Win32Desktop::GlobalUnlock(ClipboardHandle h) {
    if (h) ::GlobalUnlock(reinterpret_cast<HGLOBAL>(h));
}

bool Win32Desktop::CloseClipboard() { return ::CloseClipboard() != FALSE; }
