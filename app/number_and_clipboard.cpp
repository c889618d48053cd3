#include "app/program.h"
#include "capture/number_field.h"
#include "platform/desktop.h"

DialRules Program::Rules() const {
    return {cfg.international_prefix, cfg.country_code, cfg.national_prefix, cfg.outside_line, cfg.internal_length};
}

// A typed number stays as the user typed it, so the field never changes under the fingers; the
// rules apply when it is dialled. A copied one is shown already in its dialled form.
std::string Program::NumberToDial() const {
    if (!Form->NumberTyped()) return Form->tel_to;
    FoundNumber typed;
    return take_all_digits(Form->Edit1->Text().c_str(), typed) ? dial_form(typed, Rules()) : std::string();
}

// Once, at start, where the desktop cannot give the program what it needs as usual (a Wayland
// compositor that lets no program watch the clipboard): said in the log and beside the icon.
void Program::StartNotice() {
    if (!desktop().ClipboardDependsOnDesktop()) return;
    const std::string notice = user_text(TextId::ClipboardDependsOnDesktop, TextLanguage());
    Log.Write("%s", notice.c_str());
    Tray.ShowNotice(Title(), notice.c_str());
}

namespace {

std::string without_cr(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

}  // namespace

// What the program put on the clipboard itself is for pasting elsewhere: its digits are no number
// to dial. Windows pastes it with CR LF.
void Program::ClipboardChanged(TMessage& Message) {
    if (Clipboard.ReadText() && !(!own_copy_.empty() && without_cr(Clipboard.Text()) == own_copy_)) {
        const char* text = Clipboard.Text().c_str();
        FoundNumber found;
        if (cfg.number_pick == "phone" ? pick_phone_number(text, found) : take_all_digits(text, found)) {
            Form->tel_to = dial_form(found, Rules());
            Form->ShowNumber(Form->tel_to, false);
        }
    }
    Clipboard.PassOn(Message);
}

bool Program::PutOnClipboard(const std::string& text) {
    own_copy_ = without_cr(text);
    return desktop().PutTextOnClipboard(text);
}

void Program::LeaveClipboardChain() { Clipboard.Leave(Form->Handle()); }
