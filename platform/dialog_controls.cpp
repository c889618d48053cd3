/*
 * Keeps the state of the dialog controls and decides who hears of a change. The program's setters
 * store a value and call Changed so that the desktop shows it, without running an event. The
 * User... methods take what the desktop reports, store it and run the event instead. Both return
 * early when nothing changes, and an index outside the list becomes -1, so that a stored index is
 * either -1 or a valid position.
 */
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

void TComboBox::SetItems(const std::vector<std::string>& items) {
    if (items == items_) return;
    items_ = items;
    // The selection is kept by position, not by text: index 1 stays 1 even if another item now
    // stands there. With two items left, index 2 becomes -1, and OnChange does not run.
    if (item_index_ >= static_cast<int>(items_.size())) item_index_ = -1;
    Changed(TProp::State);
}

void TComboBox::SetItemIndex(int i) {
    if (i < 0 || i >= static_cast<int>(items_.size())) i = -1;
    if (i == item_index_) return;
    item_index_ = i;
    Changed(TProp::State);
}

std::string TComboBox::Text() const {
    return item_index_ >= 0 ? items_[static_cast<size_t>(item_index_)] : std::string();
}

void TComboBox::UserSelected(int i) {
    if (i < 0 || i >= static_cast<int>(items_.size())) i = -1;
    if (i == item_index_) return;
    item_index_ = i;
    if (OnChange) OnChange(this);
}

HotKey THotKey::Key() const {
    HotKey key;
    // A caption that does not parse yields a fresh HotKey, whatever the attempt left in `key`.
    return parse_hot_key(Caption(), key) ? key : HotKey{};
}

void THotKey::UserPressed(const HotKey& key) {
    const std::string text = hot_key_text(key);
    if (text == Caption()) return;
    SetCaption(text);
    if (OnChange) OnChange(this);
}

void TTabControl::SetTabs(const std::vector<std::string>& tabs) {
    if (tabs == tabs_) return;
    tabs_ = tabs;
    if (tab_index_ >= static_cast<int>(tabs_.size())) tab_index_ = -1;
    Changed(TProp::State);
}

void TTabControl::SetTabIndex(int i) {
    if (i < 0 || i >= static_cast<int>(tabs_.size())) i = -1;
    if (i == tab_index_) return;
    tab_index_ = i;
    Changed(TProp::State);
}

void TTabControl::UserSelected(int i) {
    if (i < 0 || i >= static_cast<int>(tabs_.size())) i = -1;
    if (i == tab_index_) return;
    tab_index_ = i;
    if (OnChange) OnChange(this);
}

void TTabControl::UserStepped(bool forward) {
    const int count = static_cast<int>(tabs_.size());
    if (count == 0) return;
    // With no tab chosen, the start is picked so that forward lands on the first tab and backward
    // on the last.
    const int at = tab_index_ < 0 ? (forward ? -1 : 0) : tab_index_;
    // Unlike a click, the key has not changed what the desktop shows.
    SetTabIndex(((at + (forward ? 1 : -1)) % count + count) % count);
    if (OnChange) OnChange(this);
}

bool select_next_tab(TForm& form, bool forward) {
    for (TControl* c : form.Controls()) {
        auto* strip = dynamic_cast<TTabControl*>(c);
        // A strip with fewer than two tabs is passed over, since stepping it would run OnChange
        // without a change of tab.
        if (!strip || !strip->Visible() || !strip->Enabled() || strip->Tabs().size() < 2) continue;
        strip->UserStepped(forward);
        return true;
    }
    return false;
}

void TListView::SetColumns(const std::vector<TListColumn>& columns) {
    if (columns == columns_) return;
    columns_ = columns;
    Changed(TProp::State);
}

void TListView::SetRows(const TRows& rows) {
    if (rows == rows_) return;
    rows_ = rows;
    if (item_index_ >= static_cast<int>(rows_.size())) item_index_ = -1;
    Changed(TProp::State);
}

void TListView::AddFirstRow(std::vector<std::string> row, std::size_t most) {
    if (most == 0) return SetRows({});
    rows_.insert(rows_.begin(), std::move(row));
    if (rows_.size() > most) rows_.resize(most);
    // The new row pushes the selected one down by one. With `most` 3 and three rows, selection 1
    // becomes 2, while selection 2 would become 3, which was cut off, so it ends as -1.
    if (item_index_ >= 0) item_index_ = item_index_ + 1 < static_cast<int>(rows_.size()) ? item_index_ + 1 : -1;
    Changed(TProp::RowAdded);
}

void TListView::SetItemIndex(int i) {
    if (i < 0 || i >= static_cast<int>(rows_.size())) i = -1;
    if (i == item_index_) return;
    item_index_ = i;
    Changed(TProp::State);
}

void TListView::UserSelected(int i) {
    if (i < 0 || i >= static_cast<int>(rows_.size())) i = -1;
    if (i == item_index_) return;
    item_index_ = i;
    if (OnChange) OnChange(this);
}

void TListView::UserOpened(int i) {
    if (i < 0 || i >= static_cast<int>(rows_.size())) return;
    // Selecting first lets the OnDblClick handler read the row from ItemIndex(); OnChange runs
    // before it if the row was not yet selected.
    UserSelected(i);
    if (OnDblClick) OnDblClick(this);
}

void TListView::UserContextMenu(int i, int X, int Y) {
    if (i < 0 || i >= static_cast<int>(rows_.size())) return;
    UserSelected(i);
    if (OnContextPopup) OnContextPopup(this, X, Y);
}
