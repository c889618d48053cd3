/*
 * Shows the recent calls as a list whose rows stand in the order of the calls the window keeps, so
 * a row's index finds its call. ShowCalls replaces the calls and AddCall puts one on top; both
 * fill two parallel vectors, the calls and their texts that don't depend on the language.
 * ApplyTexts builds captions, columns and rows from these, so a change of language needs no new
 * name search. Double-clicks and menu items hand the selected call to callbacks set from outside;
 * one left unset does nothing.
 */
#include "app/recent_calls_form.h"

#include <algorithm>

#include <cstdio>

#include "calls/call_list.h"
#include "platform/desktop.h"
#include "texts/catalogue.h"

namespace {

constexpr int kMargin = 4;
// The columns at 96 DPI: time, call, number, name, phone.
constexpr int kColumnWidths[] = {110, 160, 130, 150, 90};
// Same order and length as kColumnWidths: ApplyTexts walks both with one index, and the rows put
// their texts in this order too.
constexpr TextId kColumnHeads[] = {TextId::RecentColumnTime, TextId::RecentColumnCall, TextId::RecentColumnNumber,
                                   TextId::RecentColumnName, TextId::RecentColumnPhone};

// Uses the platform's variants that fill the caller's own tm instead of a shared static one; the
// two take their arguments in opposite order.
std::tm local_time_of(std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm out{};
#if defined(_WIN32)
    localtime_s(&out, &t);
#else
    localtime_r(&t, &out);
#endif
    return out;
}

// Records are matched by value, since ShowCalls gets a fresh list. Name and outcome don't count,
// so a call that differs only there is still the same call.
bool same_call(const CallRecord& a, const CallRecord& b) {
    return a.time == b.time && a.number == b.number && a.direction == b.direction && a.channel == b.channel;
}

}  // namespace

std::string call_outcome_text(const CallRecord& call, Language language) {
    // Stands for an outgoing call that was not queued: its outcome is not looked at.
    TextId id = TextId::RecentOutgoingNotPlaced;
    if (call.direction == CallDirection::Incoming) {
        id = missed(call) ? TextId::RecentMissed : TextId::RecentIncomingAnswered;
    } else if (call.queued) {
        switch (call.outcome) {
        case CallOutcome::Answered: id = TextId::RecentOutgoingAnswered; break;
        case CallOutcome::Busy: id = TextId::RecentOutgoingBusy; break;
        case CallOutcome::NoAnswer: id = TextId::RecentOutgoingNotAnswered; break;
        case CallOutcome::Failed: id = TextId::RecentOutgoingFailed; break;
        case CallOutcome::Pending: id = TextId::RecentOutgoingUnknown; break;
        }
    }
    return user_text(id, language);
}

// tm counts months from 0 and years from 1900: tm_mon 2 and tm_year 125 on the 7th at 14:05 give
// "2025-03-07 14:05", in German "07.03.2025 14:05".
std::string call_time_text(const std::tm& local, Language language) {
    char text[64];
    if (language == Language::German)
        std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", local.tm_mday, local.tm_mon + 1,
                      local.tm_year + 1900, local.tm_hour, local.tm_min);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min);
    return text;
}

TRecentCallsForm::TRecentCallsForm(TComponent* AOwner, Language language) : TForm(AOwner), language_(language) {
    auto* owner = dynamic_cast<TWinControl*>(AOwner);
    dpi_ = desktop().WindowDpi(owner && owner->HandleAllocated() ? owner->Handle() : 0);
    // Without a usable DPI the sizes stay as written for 96; a 0 would scale each of them to
    // nothing.
    if (dpi_ <= 0) dpi_ = 96;
    TFont font;
    font.Height = Scaled(font.Height);
    SetFont(font);
    SetConstraints(Scaled(200), Scaled(120));
    // In 96 DPI units: 8 + 24 + 640 for the columns makes 672, which Scaled turns into 1008 pixels
    // at 144 DPI.
    int width = 2 * kMargin + 24;
    for (int w : kColumnWidths) width += w;
    SetBounds(Scaled(120), Scaled(120), Scaled(width), Scaled(360));
    OnCloseQuery = [](TObject*, bool& can_close) { can_close = true; };
    OnKeyPress = [this](TObject*, char& key) {
        if (key == '\x1b') Close();
    };
    OnResize = [this](TObject* s) { FormResize(s); };

    CallList = new TListView(this);
    CallList->SetParent(this);
    CallList->SetFont(font);
    CallList->OnDblClick = [this](TObject*) {
        if (const CallRecord* call = Selected())
            if (OnDialBack) OnDialBack(*call);
    };
    CallList->OnContextPopup = [this](TObject*, int x, int y) {
        if (Selected()) RowMenu->Popup(x, y);
    };
    // The menu comes before its items, which it owns, and both items before OfferLookUp and
    // ApplyTexts, which use them.
    RowMenu = new TPopupMenu(this);
    CopyNumberItem = AddRowItem("", [this](const CallRecord& call) {
        if (OnCopyNumber) OnCopyNumber(call);
    });
    LookUpItem = AddRowItem("", [this](const CallRecord& call) {
        if (OnLookUp) OnLookUp(call);
    });
    OfferLookUp(false);
    ApplyTexts();
    FormResize(this);
}

TMenuItem* TRecentCallsForm::AddRowItem(const std::string& caption, std::function<void(const CallRecord&)> action) {
    auto* item = new TMenuItem(RowMenu);
    item->SetCaption(caption);
    // The handler keeps an index into row_actions_, not a menu position, so it still fits after
    // OfferLookUp has taken an item out or put it back.
    const std::size_t index = row_actions_.size();
    row_actions_.push_back(std::move(action));
    item->OnClick = [this, index](TObject*) {
        // A copy: the action may change the rows or the menu.
        const CallRecord* call = Selected();
        if (!call) return;
        const CallRecord chosen = *call;
        const std::function<void(const CallRecord&)> run = row_actions_[index];
        if (run) run(chosen);
    };
    RowMenu->Items.push_back(item);
    return item;
}

// Changes only the menu's list; the item itself lives on and keeps its caption and action.
// Repeating a call with the same value changes nothing, so the item can't appear twice.
void TRecentCallsForm::OfferLookUp(bool offered) {
    auto& items = RowMenu->Items;
    const auto at = std::find(items.begin(), items.end(), LookUpItem);
    if (offered && at == items.end()) items.push_back(LookUpItem);
    if (!offered && at != items.end()) items.erase(at);
}

void TRecentCallsForm::SetLanguage(Language language) {
    if (language == language_) return;
    language_ = language;
    ApplyTexts();
}

void TRecentCallsForm::ApplyTexts() {
    SetCaption(user_text(TextId::RecentCallsTitle, language_));
    CopyNumberItem->SetCaption(user_text(TextId::RecentCopyNumber, language_));
    LookUpItem->SetCaption(user_text(TextId::RecentLookUp, language_));
    std::vector<TListColumn> columns;
    for (std::size_t i = 0; i < sizeof kColumnHeads / sizeof kColumnHeads[0]; ++i)
        columns.push_back({user_text(kColumnHeads[i], language_), Scaled(kColumnWidths[i])});
    CallList->SetColumns(columns);
    TListView::TRows rows;
    for (std::size_t i = 0; i < calls_.size(); ++i) {
        const CallRecord& call = calls_[i];
        std::vector<std::string> row{call_time_text(local_time_of(call.time), language_),
                                     call_outcome_text(call, language_)};
        for (const std::string& text : rows_without_texts_[i]) row.push_back(text);
        // Column 2 is the number. The placeholder goes only into the drawn row; the kept text
        // stays empty and follows a later change of language.
        if (call.number.empty()) row[2] = user_text(TextId::UnknownCaller, language_);
        rows.push_back(std::move(row));
    }
    CallList->SetRows(rows);
}

void TRecentCallsForm::ShowCalls(const std::vector<CallRecord>& calls,
                                 const std::function<std::string(const CallRecord&)>& name_for) {
    // The selected call is searched for before calls_ is replaced, because Selected() points into
    // it. If the call is gone from the new list, -1 leaves no row selected.
    int selected = -1;
    if (const CallRecord* was = Selected())
        for (std::size_t i = 0; i < calls.size() && selected < 0; ++i)
            if (same_call(calls[i], *was)) selected = static_cast<int>(i);
    calls_ = calls;
    rows_without_texts_.clear();
    for (const CallRecord& call : calls_) {
        // The call's own name wins; name_for is asked only without one, and may itself be empty.
        const std::string name = !call.name.empty() ? call.name : name_for ? name_for(call) : std::string();
        rows_without_texts_.push_back({call.number, name, call.Phone()});
    }
    // The selection goes first, so that no row stays selected that now stands for another call.
    CallList->SetItemIndex(-1);
    ApplyTexts();
    CallList->SetItemIndex(selected);
}

// `most` must be at least 1, because the row is built from front() after the trimming. With 100
// calls shown and `most` 100, the insert makes 101 and the resize drops the oldest. Both vectors
// and the list are cut to the same length, or row indexes would point at other calls.
void TRecentCallsForm::AddCall(const CallRecord& call, const std::string& name, std::size_t most) {
    calls_.insert(calls_.begin(), call);
    rows_without_texts_.insert(rows_without_texts_.begin(), {call.number, call.name.empty() ? name : call.name, call.Phone()});
    if (calls_.size() > most) {
        calls_.resize(most);
        rows_without_texts_.resize(most);
    }
    std::vector<std::string> row{call_time_text(local_time_of(call.time), language_), call_outcome_text(call, language_)};
    for (const std::string& text : rows_without_texts_.front()) row.push_back(text);
    if (call.number.empty()) row[2] = user_text(TextId::UnknownCaller, language_);
    CallList->AddFirstRow(std::move(row), most);
}

// Null when no row is selected or the index lies outside the calls. The pointer goes into calls_
// and holds only until ShowCalls or AddCall changes it.
const CallRecord* TRecentCallsForm::Selected() const {
    const int i = CallList->ItemIndex();
    return i >= 0 && i < static_cast<int>(calls_.size()) ? &calls_[static_cast<std::size_t>(i)] : nullptr;
}

void TRecentCallsForm::FormResize(TObject*) {
    const int margin = Scaled(kMargin);
    CallList->SetBounds(margin, margin, ClientWidth() - 2 * margin, ClientHeight() - 2 * margin);
}
