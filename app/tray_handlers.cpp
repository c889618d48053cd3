#include "app/main_form.h"
#include "platform/desktop.h"

void TForm1::TrayIconDblClick() { SetVisible(!Visible()); }

void TForm1::TrayIconContextMenu() {
    // Without the foreground the menu would not close when the user clicks elsewhere.
    desktop().SetForegroundWindow(Handle());
    TPoint at = desktop().CursorPos();
    PopupMenu1->Popup(at.X, at.Y);
}

void TForm1::TrayMenuClickHide(TObject*) { SetVisible(!Visible()); }

// The close handler runs first; as the main form, closing ends the program.
void TForm1::TrayMenuClickExit(TObject*) { Close(); }
