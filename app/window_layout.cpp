#include "app/telquorin_unit1.h"
#include "settings/settings.h"

void TForm1::ApplyWindowPos() {
    SetLeft(cfg.left);
    SetTop(cfg.top);
    SetWidth(cfg.width);
    SetHeight(cfg.height);
    FormResize(this);
}

void TForm1::StoreWindowPos() {
    cfg.left = Left();
    cfg.top = Top();
    cfg.width = Width();
    cfg.height = Height();
}

void TForm1::FormResize(TObject*) {}

void TForm1::Button1Click(TObject*) { SetVisible(!Visible()); }
