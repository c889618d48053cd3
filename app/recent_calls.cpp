#include "app/program.h"
#include "platform/application.h"
#include "platform/desktop.h"

void Program::TrayMenuClickRecent(TObject*) { OpenRecentCalls(); }

std::string Program::CallsFileName() const { return Application ? calls_file_name(Application->ExeName()) : std::string(); }

// The address book is not known here yet: a call shows the name the PBX gave, or none.
std::string Program::NameFor(const std::string&) const { return std::string(); }

void Program::OpenRecentCalls() {
    if (!RecentForm) {
        RecentForm = new TRecentCallsForm(Form, TextLanguage());
        RecentForm->OnDialBack = [this](const CallRecord& call) { DialBack(call); };
        // The program's own copy: for pasting elsewhere, so the number field keeps its number.
        RecentForm->OnCopyNumber = [this](const CallRecord& call) { PutOnClipboard(call.number); };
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

void Program::ShowRecentCalls() {
    if (RecentForm) RecentForm->ShowCalls(Recent.Newest(), [this](const std::string& n) { return NameFor(n); });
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
    if (RecentForm && RecentForm->Visible()) ShowRecentCalls();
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
