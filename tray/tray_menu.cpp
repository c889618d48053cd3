#include "app/telquorin_unit1.h"

void TForm1::TrayMenuClickHide(TObject*) { SetVisible(!Visible()); }

// The close handler runs first; as the main form, closing ends the program.
void TForm1::TrayMenuClickExit(TObject*) { Close(); }
