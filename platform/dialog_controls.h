// The controls of a dialog window beside the main form's buttons and fields: a line of text, a
// check box, a group box's frame with its title, a drop-down list, a key field and a strip of
// tabs. Like every control they keep their state
// here and have the linked desktop show it.
#pragma once

#include <string>
#include <vector>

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

// A drop-down list: the user picks one of its items and types nothing (a Win32 combo box of the
// drop-down-list style, a Qt QComboBox that is not editable). The items and the chosen one are
// its state; Text is the chosen item, "" while none is.
class TComboBox : public TWinControl {
public:
    using TWinControl::TWinControl;
    // Runs when the user picks another item, not when the program sets one.
    TNotifyEvent OnChange;
    const std::vector<std::string>& Items() const { return items_; }
    void SetItems(const std::vector<std::string>& items);
    int ItemIndex() const { return item_index_; }
    // -1, or an index out of range, chooses none.
    void SetItemIndex(int i);
    std::string Text() const;
    // The desktop reports the item the user picked; the desktop already shows it.
    void UserSelected(int i);

private:
    std::vector<std::string> items_;
    int item_index_ = -1;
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

// A strip of tabs over the pages of a dialog: the user picks one of its tabs (a Win32 tab
// control, a Qt QTabBar). It is only the strip: the controls of the pages stand on the form, as
// those in a group box do, and the form shows the chosen page's and hides the others' when
// OnChange runs. The tabs' captions and the chosen one are its state.
class TTabControl : public TWinControl {
public:
    using TWinControl::TWinControl;
    // Runs when the user picks another tab (a click, an arrow key on the strip, Ctrl+Tab), not
    // when the program chooses one.
    TNotifyEvent OnChange;
    const std::vector<std::string>& Tabs() const { return tabs_; }
    void SetTabs(const std::vector<std::string>& tabs);
    int TabIndex() const { return tab_index_; }
    // -1, or an index out of range, chooses none.
    void SetTabIndex(int i);
    // The desktop reports the tab the user picked; the desktop already shows it.
    void UserSelected(int i);
    // The user's Ctrl+Tab (`forward`) or Ctrl+Shift+Tab: the next tab or the one before, round
    // from the last to the first; shown, and OnChange runs.
    void UserStepped(bool forward);

private:
    std::vector<std::string> tabs_;
    int tab_index_ = -1;
};

// Ctrl+Tab (`forward`) or Ctrl+Shift+Tab, wherever the focus is in `form`: its first visible
// and enabled tab strip of two tabs or more steps on (TTabControl::UserStepped). A Win32
// dialog does not do this by itself, so each desktop hands the key here; false when the form
// has no such strip, and the key then goes on as any other.
bool select_next_tab(TForm& form, bool forward);

// A column of a list view: its caption and its width in pixels.
struct TListColumn {
    std::string Caption;
    int Width = 0;
    bool operator==(const TListColumn& o) const { return Caption == o.Caption && Width == o.Width; }
};

// Rows of texts under captioned columns, one row selected at most (a Win32 list view in report
// mode, a Qt item view without branches). The program sets the columns, the rows and the
// selection; the user selects a row, opens it (Enter or a double-click) and asks for its context
// menu. A row holds one text per column; missing ones show empty.
class TListView : public TWinControl {
public:
    using TWinControl::TWinControl;
    using TRows = std::vector<std::vector<std::string>>;
    // The user selected another row (not when the program sets one).
    TNotifyEvent OnChange;
    // The user opened the selected row: Enter on it or a double-click.
    TNotifyEvent OnDblClick;
    // The user asked for the context menu of the selected row (the right button on it, the menu
    // key or Shift+F10) at screen coordinates X, Y.
    std::function<void(TObject* Sender, int X, int Y)> OnContextPopup;

    const std::vector<TListColumn>& Columns() const { return columns_; }
    void SetColumns(const std::vector<TListColumn>& columns);
    const TRows& Rows() const { return rows_; }
    // New rows: the selection stays on its index while that is still a row, else none.
    void SetRows(const TRows& rows);
    // One new row on top, and the rows past `most` go from the end: a list that grows by one row
    // at a time is not drawn anew whole. The selection stays on its row, wherever that moved;
    // none when its row went.
    void AddFirstRow(std::vector<std::string> row, std::size_t most);
    int ItemIndex() const { return item_index_; }
    // -1, or an index out of range, selects none.
    void SetItemIndex(int i);

    // The desktop reports what the user did; the desktop already shows it.
    void UserSelected(int i);
    // Opened row `i` (it becomes the selected one first).
    void UserOpened(int i);
    // The context menu for row `i` (-1: on no row, which opens nothing) at screen X, Y.
    void UserContextMenu(int i, int X, int Y);

private:
    std::vector<TListColumn> columns_;
    TRows rows_;
    int item_index_ = -1;
};
