#include "tray/tray_obj.h"

TrayObj::TrayObj(TForm* f, TImageList* i, TPopupMenu* m) : form(f), images(i), menu(m) {}

TrayObj::~TrayObj() { delete icon; }

void TrayObj::TrayWndProc(TMessage& Message) {
    if (old_wndproc) old_wndproc(Message);
}

bool TrayObj::SetIcon(int) { return false; }

bool TrayObj::SetTip(const char*) { return false; }
