#include "platform/dialog_controls.h"

void TCheckBox::SetChecked(bool v) {
    if (v == checked_) return;
    checked_ = v;
    Changed(TProp::State);
}

void TCheckBox::UserSetChecked(bool v) {
    if (v == checked_) return;
    checked_ = v;
    if (OnClick) OnClick(this);
}
