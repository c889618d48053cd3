// The Windows program's entry point.
#include "app/entry.h"
#include "platform/win32/win32_api.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return telquorin_main(); }
