#include "app/telquorin_unit1.h"

void TForm1::TrayMenuClickHide(TObject*) {}

void TForm1::TrayMenuClickExit(TObject*) {}
