#include "app/telquorin_unit1.h"

void TForm1::CreateProfileButtons() { tel_selected = 0; }

void TForm1::ProfileButtonClick(TObject*) {}
