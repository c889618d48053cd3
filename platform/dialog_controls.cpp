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

HotKey THotKey::Key() const {
    HotKey key;
    return parse_hot_key(Caption(), key) ? key : HotKey{};
}

void THotKey::UserPressed(const HotKey& key) {
    const std::string text = hot_key_text(key);
    if (text == Caption()) return;
    SetCaption(text);
    if (OnChange) OnChange(this);
}
