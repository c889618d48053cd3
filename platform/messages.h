// Window messages and handles in their Windows shape. The program's logic speaks in these terms
// on every desktop; the Qt and headless desktops translate what they see into them.
#pragma once

#include <cstdint>

using WindowHandle = std::uintptr_t;  // 0 is "no window"
using IconHandle = std::uintptr_t;    // 0 is "no icon"
using ClipboardHandle = std::uintptr_t;  // 0 is "no data"

// A window message as a window procedure sees it: number, both parameters, result.
struct TMessage {
    unsigned Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

constexpr unsigned WM_QUERYENDSESSION = 0x0011;
constexpr unsigned WM_ENDSESSION = 0x0016;
constexpr unsigned WM_COPYDATA = 0x004A;
constexpr unsigned WM_MOUSEMOVE = 0x0200;
constexpr unsigned WM_LBUTTONDOWN = 0x0201;
constexpr unsigned WM_LBUTTONUP = 0x0202;
constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
constexpr unsigned WM_RBUTTONDOWN = 0x0204;
constexpr unsigned WM_RBUTTONUP = 0x0205;
constexpr unsigned WM_MBUTTONDOWN = 0x0207;
// In a notification icon's callback message (LParam): the user clicked the notice shown beside
// the icon (WM_USER + 5).
constexpr unsigned NIN_BALLOONUSERCLICK = 0x0405;
// A key registered for the whole desktop was pressed: WParam is the id it was registered with.
constexpr unsigned WM_HOTKEY = 0x0312;
constexpr unsigned WM_DRAWCLIPBOARD = 0x0308;
constexpr unsigned WM_CHANGECBCHAIN = 0x030D;
// The window now stands on a screen of another DPI: LOWORD(WParam) is the new DPI. The desktop
// has already put the window at the place the system suggested.
constexpr unsigned WM_DPICHANGED = 0x02E0;
constexpr unsigned WM_APP = 0x8000;

// Clipboard formats.
constexpr unsigned CF_TEXT = 1;
constexpr unsigned CF_BITMAP = 2;
constexpr unsigned CF_OEMTEXT = 7;
constexpr unsigned CF_UNICODETEXT = 13;

// Extended window styles.
constexpr long WS_EX_TOOLWINDOW = 0x00000080L;
constexpr long WS_EX_APPWINDOW = 0x00040000L;
constexpr int GWL_EXSTYLE = -20;

// SetWindowPos.
constexpr WindowHandle HWND_TOPMOST = static_cast<WindowHandle>(-1);
constexpr WindowHandle HWND_NOTOPMOST = static_cast<WindowHandle>(-2);
constexpr unsigned SWP_NOSIZE = 0x0001;
constexpr unsigned SWP_NOMOVE = 0x0002;
constexpr unsigned SWP_NOACTIVATE = 0x0010;

// Shell_NotifyIcon.
constexpr unsigned NIM_ADD = 0;
constexpr unsigned NIM_MODIFY = 1;
constexpr unsigned NIM_DELETE = 2;
constexpr unsigned NIF_MESSAGE = 1;
constexpr unsigned NIF_ICON = 2;
constexpr unsigned NIF_TIP = 4;
constexpr unsigned NIF_INFO = 0x10;
constexpr unsigned NIIF_INFO = 1;
constexpr unsigned NIIF_WARNING = 2;

// What WM_COPYDATA's LParam points at (COPYDATASTRUCT): a tag the receiver checks, and bytes
// that are the receiver's to read only while it handles the message.
struct CopyDataStruct {
    std::uintptr_t dwData = 0;
    std::uint32_t cbData = 0;
    const void* lpData = nullptr;
};

struct TPoint {
    int X = 0;
    int Y = 0;
};

// A comparable window method: the object and the function that runs the method on it, the way
// a framework method pointer carries both. Comparable so that a hook can be checked for being
// undone.
struct TWndMethod {
    void* Data = nullptr;
    void (*Code)(void*, TMessage&) = nullptr;

    explicit operator bool() const { return Code != nullptr; }
    void operator()(TMessage& m) const { Code(Data, m); }
    bool operator==(const TWndMethod& o) const { return Data == o.Data && Code == o.Code; }
    bool operator!=(const TWndMethod& o) const { return !(*this == o); }

    template <class T, void (T::*Method)(TMessage&)>
    static TWndMethod Of(T* object) {
        return TWndMethod{object, [](void* d, TMessage& m) { (static_cast<T*>(d)->*Method)(m); }};
    }
};
