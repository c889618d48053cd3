// The controls of a dialog window beside the main form's buttons and fields: a line of text, a
// check box, and a group box's frame with its title. Like every control they keep their state
// here and have the linked desktop show it.
#pragma once

#include "platform/forms.h"
#include "platform/hot_key.h"

// A line of text that the user cannot change; its caption is the text.
class TLabel : public TWinControl {
public:
    using TWinControl::TWinControl;
};

// A box with a caption beside it that the user ticks and clears.
class TCheckBox : public TWinControl {
public:
    using TWinControl::TWinControl;
    // Runs when the user changes the mark, not when the program sets it.
    TNotifyEvent OnClick;
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    // The desktop reports the mark the user gave the box; the desktop already shows it.
    void UserSetChecked(bool v);

private:
    bool checked_ = false;
};

// A frame with a title around controls that stand on the same form. It is not their parent, so
// their notices reach the form on every desktop as those of any other control do; it lies
// behind them.
class TGroupBox : public TWinControl {
public:
    using TWinControl::TWinControl;
};

// A field that takes a key combination by the user pressing it there, as the key for the whole
// desktop is chosen. Its caption is the combination as the settings file writes it ("Ctrl+Alt+D",
// or "" for none); a caption the program sets stays as it is, even one that names no key.
class THotKey : public TWinControl {
public:
    using TWinControl::TWinControl;
    // Runs when the user pressed a new combination or cleared the field, not when the program
    // sets it.
    TNotifyEvent OnChange;
    // The combination shown; none when the caption names none.
    HotKey Key() const;
    // The desktop reports the combination the user pressed ({} for a clearing key): the caption
    // becomes its text, and the desktop shows the caption.
    void UserPressed(const HotKey& key);
};
