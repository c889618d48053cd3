#include "app/program.h"
#include "capture/number_rules.h"
#include "platform/application.h"
#include "platform/desktop.h"

void Program::TrayMenuClickRecent(TObject*) { OpenRecentCalls(); }

std::string Program::CallsFileName() const { return Application ? calls_file_name(Application->ExeName()) : std::string(); }

void Program::OpenRecentCalls() {
    if (!RecentForm) {
        RecentForm = new TRecentCallsForm(Form, TextLanguage());
        RecentForm->OnDialBack = [this](const CallRecord& call) { DialBack(call); };
        // The program's own copy: for pasting elsewhere, so the number field keeps its number.
        RecentForm->OnCopyNumber = [this](const CallRecord& call) { PutOnClipboard(call.number); };
        RecentForm->OnLookUp = [this](const CallRecord& call) { LookUp(KnownNumber(call)); };
    }
    ShowRecentCalls();
    RecentForm->SetVisible(true);
    desktop().SetForegroundWindow(RecentForm->Handle());
    // The missed calls are in view now.
    if (missed_unseen != 0) {
        missed_unseen = 0;
        ShowMissedTip();
    }
}

// A dialled number carries the outside line and the prefixes the PBX needed; the address book
// and the look-up address take it as the user would write it.
std::string Program::KnownNumber(const CallRecord& call) const {
    return call.direction == CallDirection::Outgoing ? undialled(call.number, Rules()) : call.number;
}

void Program::ShowRecentCalls() {
    if (!RecentForm) return;
    RecentForm->OfferLookUp(!cfg.lookup_url.empty());
    RecentForm->ShowCalls(Recent.Newest(), [this](const CallRecord& call) { return NameFor(KnownNumber(call)); });
}

void Program::RecordCall(const CallRecord& call) {
    if (!Recent.Add(call)) {
        Log.Write("Calls file not written: %s", Recent.Path().c_str());
        if (!calls_refusal_told_) {
            calls_refusal_told_ = true;
            Tray.ShowNotice(Title(), user_text(TextId::CallsFileNotWritten, TextLanguage(), {Recent.Path()}).c_str(),
                            true);
        }
    }
    if (!RecentForm || !RecentForm->Visible()) return;
    // Only the new row is drawn: a list of hundreds of calls drawn anew at every call costs the
    // window a visible moment under a burst of calls.
    const std::vector<CallRecord> calls = Recent.Newest();
    if (calls.empty()) return ShowRecentCalls();
    RecentForm->AddCall(calls.front(), NameFor(KnownNumber(calls.front())), calls.size());
}

// While a dial runs a second one would start a call the user cannot follow; the list stays open
// to try again.
void Program::DialBack(const CallRecord& call) {
    if (Dialing()) {
        Log.Write("Recent %s refused: dial running", call.number.c_str());
        return;
    }
    Form->ShowNumber(call.number, true);
    DoDial();
}
