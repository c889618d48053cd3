#include "app/telquorin_unit1.h"

void TForm1::DoDial(TObject*) {}

void TForm1::ClientSocket1Connecting(TObject*) {}

void TForm1::ClientSocket1Connect(TObject*) {}

void TForm1::ClientSocket1Disconnect(TObject*) {}
