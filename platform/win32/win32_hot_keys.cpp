// The key for the whole desktop (RegisterHotKey), the key field (the common controls' hot-key
// control), and the selected text, which Windows offers no program to read: it is copied for a
// moment with Ctrl+C and the clipboard is then put back as it was.
#include "platform/win32/win32_desktop.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/dialog_controls.h"
#include "platform/windows_clipboard.h"

namespace {

// How long the user may take to let go of the key's modifiers, and the program that has the
// selection to copy it.
constexpr DWORD kModifiersUpMs = 2000;
constexpr DWORD kCopyMs = 1000;

bool any_modifier_down() {
    for (int vk : {VK_CONTROL, VK_MENU, VK_SHIFT, VK_LWIN, VK_RWIN})
        if (GetAsyncKeyState(vk) & 0x8000) return true;
    return false;
}

// Runs the messages that arrive meanwhile: the clipboard's notices are sent to our window, and
// its owner waits for them.
void pump_for(DWORD ms) {
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    } while (GetTickCount() - start < ms);
}

bool open_clipboard(HWND owner, DWORD wait_ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (OpenClipboard(owner)) return true;
        if (GetTickCount() - start >= wait_ms) return false;
        Sleep(10);
    }
}

// One format of the clipboard, copied so that it outlives the clipboard's next content.
struct SavedFormat {
    UINT format = 0;
    HANDLE data = nullptr;  // ours until handed back with SetClipboardData
};

// A copy of the handle `data` of `format`: memory blocks byte for byte, and the GDI objects
// that some formats are. Null for what cannot be copied (a palette, a window's own drawing).
HANDLE copy_format(UINT format, HANDLE data) {
    switch (format) {
        case CF_BITMAP:
        case CF_DSPBITMAP:
            return CopyImage(data, IMAGE_BITMAP, 0, 0, 0);
        case CF_ENHMETAFILE:
        case CF_DSPENHMETAFILE:
            return CopyEnhMetaFileA(static_cast<HENHMETAFILE>(data), nullptr);
        case CF_PALETTE:
        case CF_OWNERDISPLAY:
            return nullptr;
        case CF_METAFILEPICT:
        case CF_DSPMETAFILEPICT: {
            const auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(data));
            if (!pict) return nullptr;
            METAFILEPICT copy = *pict;
            GlobalUnlock(data);
            copy.hMF = CopyMetaFileA(copy.hMF, nullptr);
            if (!copy.hMF) return nullptr;
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof copy);
            void* to = block ? GlobalLock(block) : nullptr;
            if (!to) {
                DeleteMetaFile(copy.hMF);
                if (block) GlobalFree(block);
                return nullptr;
            }
            std::memcpy(to, &copy, sizeof copy);
            GlobalUnlock(block);
            return block;
        }
        default: {
            // Every other format is a memory block.
            const SIZE_T size = GlobalSize(data);
            const void* from = size ? GlobalLock(data) : nullptr;
            if (!from) return nullptr;
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
            void* to = block ? GlobalLock(block) : nullptr;
            if (to) {
                std::memcpy(to, from, size);
                GlobalUnlock(block);
            } else if (block) {
                GlobalFree(block);
                block = nullptr;
            }
            GlobalUnlock(data);
            return block;
        }
    }
}

void free_format(const SavedFormat& f) {
    if (!f.data) return;
    switch (f.format) {
        case CF_BITMAP:
        case CF_DSPBITMAP:
            DeleteObject(f.data);
            break;
        case CF_ENHMETAFILE:
        case CF_DSPENHMETAFILE:
            DeleteEnhMetaFile(static_cast<HENHMETAFILE>(f.data));
            break;
        case CF_METAFILEPICT:
        case CF_DSPMETAFILEPICT:
            if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(f.data))) {
                DeleteMetaFile(pict->hMF);
                GlobalUnlock(f.data);
            }
            GlobalFree(f.data);
            break;
        default:
            GlobalFree(f.data);
    }
}

// Everything on the clipboard, each format rendered and copied; false when the clipboard
// could not be opened. Windows lists the formats it would make from others (CF_TEXT from
// CF_UNICODETEXT) as well; putting those back too changes nothing a reader sees.
bool save_clipboard(HWND owner, std::vector<SavedFormat>& saved) {
    if (!open_clipboard(owner, kCopyMs)) return false;
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        HANDLE data = GetClipboardData(format);
        HANDLE copy = data ? copy_format(format, data) : nullptr;
        if (copy) saved.push_back({format, copy});
    }
    CloseClipboard();
    return true;
}

void restore_clipboard(HWND owner, std::vector<SavedFormat>& saved) {
    if (!open_clipboard(owner, kCopyMs)) {
        for (const SavedFormat& f : saved) free_format(f);
        saved.clear();
        return;
    }
    EmptyClipboard();
    for (const SavedFormat& f : saved)
        if (!SetClipboardData(f.format, f.data)) free_format(f);  // the system owns it once set
    saved.clear();
    CloseClipboard();
}

INPUT key_input(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

}  // namespace

// MOD_NOREPEAT: a key held down dials once.
bool Win32Desktop::RegisterHotKey(WindowHandle wnd, int id, const HotKey& key) {
    if (!key) return false;
    return ::RegisterHotKey(to_hwnd(wnd), id, key.modifiers | 0x4000 /* MOD_NOREPEAT */, key.key) != FALSE;
}

bool Win32Desktop::UnregisterHotKey(WindowHandle wnd, int id) { return ::UnregisterHotKey(to_hwnd(wnd), id) != FALSE; }

// The key's own modifiers must be up first, or the program with the selection would see
// Ctrl+Alt+C instead of Ctrl+C. The copy and the putting back are both changes of the
// clipboard that our window hears of; ClipboardChangeIsTransient tells the watcher to leave
// them alone until the last notice is through. Other clipboard watchers do see both.
bool Win32Desktop::CopySelectedText(std::string& text) {
    // The waits below run the window's messages: a second press meanwhile finds one read running.
    if (reading_selection_) return false;
    struct Reading {
        bool& on;
        explicit Reading(bool& flag) : on(flag) { on = true; }
        ~Reading() { on = false; }
    } reading(reading_selection_);
    const DWORD start = GetTickCount();
    while (any_modifier_down()) {
        if (GetTickCount() - start >= kModifiersUpMs) return false;
        pump_for(10);
    }
    HWND owner = application_window_;
    std::vector<SavedFormat> saved;
    if (!save_clipboard(owner, saved)) return false;
    ++transient_copies_;
    const DWORD before = GetClipboardSequenceNumber();
    INPUT keys[] = {key_input(VK_CONTROL, false), key_input('C', false), key_input('C', true),
                    key_input(VK_CONTROL, true)};
    bool copied = false;
    if (SendInput(4, keys, sizeof(INPUT)) == 4) {
        const DWORD copy_start = GetTickCount();
        while (!copied && GetTickCount() - copy_start < kCopyMs) {
            pump_for(10);
            copied = GetClipboardSequenceNumber() != before;
        }
    }
    bool read = false;
    if (copied) {
        // The copying program may still hold the clipboard open: wait for it, then read.
        if (open_clipboard(owner, kCopyMs)) {
            CloseClipboard();
            read = windows_read_clipboard_text(*this, text);
        }
        restore_clipboard(owner, saved);
    } else {
        // Nothing was copied: the clipboard is as it was, and the copies go.
        for (const SavedFormat& f : saved) free_format(f);
    }
    // The notices of the copy and of the putting back are sent, and run before posted calls.
    PostCall([this] { --transient_copies_; });
    return read;
}

// The copy runs the window's messages while it waits, so the window keeps answering meanwhile.
void Win32Desktop::ReadSelectedText(std::function<void(bool has_text, const std::string& text)> done) {
    std::string text;
    const bool has_text = CopySelectedText(text);
    PostCall([done = std::move(done), has_text, text] { done(has_text, has_text ? text : std::string()); });
}

bool Win32Desktop::HandOverDialSelection() { return SendTag(kDialSelectionCopyData); }

// A letter or digit alone would take it from the typing in every program: the control adds
// Ctrl+Alt to a key pressed alone or with Shift alone.
void Win32Desktop::SetUpHotKeyField(HWND hwnd) {
    SendMessageA(hwnd, HKM_SETRULES, HKCOMB_NONE | HKCOMB_S, MAKELPARAM(HOTKEYF_CONTROL | HOTKEYF_ALT, 0));
}

// The control knows no Win key: a combination with it shows without it until another is pressed.
void Win32Desktop::ShowHotKey(THotKey& field, HWND hwnd) {
    const HotKey key = field.Key();
    BYTE flags = 0;
    if (key.modifiers & MOD_SHIFT) flags |= HOTKEYF_SHIFT;
    if (key.modifiers & MOD_CONTROL) flags |= HOTKEYF_CONTROL;
    if (key.modifiers & MOD_ALT) flags |= HOTKEYF_ALT;
    // The arrows and the keys above them are extended keys: without the flag the control names
    // them as the number pad's.
    if ((key.key >= VK_PRIOR && key.key <= VK_DOWN) || key.key == VK_INSERT || key.key == VK_DELETE)
        flags |= HOTKEYF_EXT;
    SendMessageA(hwnd, HKM_SETHOTKEY, MAKEWORD(static_cast<BYTE>(key.key), flags), 0);
}

void Win32Desktop::HotKeyFieldChanged(THotKey& field, HWND hwnd) {
    const LRESULT value = SendMessageA(hwnd, HKM_GETHOTKEY, 0, 0);
    const BYTE vk = LOBYTE(LOWORD(value)), flags = HIBYTE(LOWORD(value));
    HotKey key;
    key.key = vk;
    if (flags & HOTKEYF_SHIFT) key.modifiers |= MOD_SHIFT;
    if (flags & HOTKEYF_CONTROL) key.modifiers |= MOD_CONTROL;
    if (flags & HOTKEYF_ALT) key.modifiers |= MOD_ALT;
    // A key the settings file cannot name counts as none; the field then shows it cleared.
    if (!hot_key_text(key).empty() || !vk) {
        run_guarded([&] { field.UserPressed(vk ? key : HotKey{}); });
    } else {
        ShowHotKey(field, hwnd);
    }
}
