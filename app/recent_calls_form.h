// The recent calls window: one row per call, newest first (time, what became of it, the number,
// the name, the own phone). Enter or a double-click on a row asks to dial it back; its menu
// copies the number. The program keeps the rows current while the window is open.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "calls/call_record.h"
#include "platform/dialog_controls.h"
#include "platform/forms.h"
#include "texts/language.h"

class TRecentCallsForm : public TForm {
public:
    // Laid out for the screen of `AOwner` (the main window), in its font.
    TRecentCallsForm(TComponent* AOwner, Language language);

    // The calls to show, newest first; `name_for` gives a call's name where it has none.
    // The selected call stays selected where it is still shown.
    void ShowCalls(const std::vector<CallRecord>& calls, const std::function<std::string(const CallRecord&)>& name_for);
    // A call that just ended, on top of the calls shown, of which at most `most` stay: only its
    // row is drawn, and the selected call stays selected.
    void AddCall(const CallRecord& call, const std::string& name, std::size_t most);
    // Whether the row's menu offers Look up (only while a look-up address is set).
    void OfferLookUp(bool offered);
    // The texts anew in `language` (the settings were saved).
    void SetLanguage(Language language);
    const std::vector<CallRecord>& Calls() const { return calls_; }

    // The row's menu: an item that acts on the selected call. Copy number is the first.
    TMenuItem* AddRowItem(const std::string& caption, std::function<void(const CallRecord&)> action);

    std::function<void(const CallRecord&)> OnDialBack;    // Enter or a double-click on a row
    std::function<void(const CallRecord&)> OnCopyNumber;  // the menu's Copy number
    std::function<void(const CallRecord&)> OnLookUp;      // the menu's Look up

    TListView* CallList = nullptr;
    TPopupMenu* RowMenu = nullptr;
    TMenuItem* CopyNumberItem = nullptr;
    TMenuItem* LookUpItem = nullptr;  // in the menu only while offered

private:
    int Scaled(int pixels_at_96) const { return (pixels_at_96 * dpi_ + 48) / 96; }
    void ApplyTexts();
    void FormResize(TObject* Sender);
    const CallRecord* Selected() const;

    Language language_;
    int dpi_ = 96;
    std::vector<CallRecord> calls_;
    std::vector<std::vector<std::string>> rows_without_texts_;  // number, name, phone per row
    std::vector<std::function<void(const CallRecord&)>> row_actions_;  // by menu item
};

// What became of a call, as the window's second column says it.
std::string call_outcome_text(const CallRecord& call, Language language);

// A call's time as the window shows it: "2026-12-18 09:05", with language=german "18.12.2026 09:05".
std::string call_time_text(const std::tm& local, Language language);
