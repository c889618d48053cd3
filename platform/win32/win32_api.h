// The Windows headers for the Win32 desktop. Include this first in every file of this folder.
//
// Our framework names message numbers, styles and clipboard formats the way <windows.h> does
// (as constants), and the desktop interface has methods called SendMessage, GetWindowLong and
// SetWindowLong. <windows.h> defines all of these as macros, so our headers must be read before
// it, and the macros that would rename our methods are removed afterwards; this folder calls
// the ANSI functions by their full names (SendMessageA, ...).
#pragma once

#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/forms.h"
#include "platform/messages.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#undef SendMessage
#undef GetWindowLong
#undef SetWindowLong
#undef DefWindowProc
#undef RegisterClipboardFormat

inline HWND to_hwnd(WindowHandle h) { return reinterpret_cast<HWND>(h); }
inline WindowHandle to_handle(HWND h) { return reinterpret_cast<WindowHandle>(h); }
