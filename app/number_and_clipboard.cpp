#include "app/main_form.h"
#include "capture/number_field.h"
#include "platform/application.h"

// What the field shows is the number: a field edited down to no digits (or to more than a
// number has) holds none, so a dial cannot reach a number the user no longer sees.
void TForm1::Edit1Change(TObject*) {
    if (!extract_digits(Edit1->Text().c_str(), tel_to)) tel_to.clear();
    if (!setting_field_) number_typed_ = true;
    UpdateDialItem();
}

DialRules TForm1::Rules() const {
    return {cfg.international_prefix, cfg.country_code, cfg.national_prefix, cfg.outside_line, cfg.internal_length};
}

// A typed number stays as the user typed it, so the field never changes under the fingers; the
// rules apply when it is dialled. A copied one is shown already in its dialled form.
std::string TForm1::NumberToDial() const {
    if (!number_typed_) return tel_to;
    FoundNumber typed;
    return take_all_digits(Edit1->Text().c_str(), typed) ? dial_form(typed, Rules()) : std::string();
}

// Digits already on the clipboard become the number at once: the registration brings a notice.
void TForm1::FormCreate(TObject*) {
    Clipboard.Join(Handle());
    StartNotice();
}

// Once, at start, where the desktop cannot give the program what it needs as usual (a Wayland
// compositor that lets no program watch the clipboard): said in the log and beside the icon.
void TForm1::StartNotice() {
    std::string notice = desktop().StartNotice(cfg.language == "german");
    if (notice.empty()) return;
    Log.Write("%s", notice.c_str());
    Tray.ShowNotice(Application ? Application->Title().c_str() : "Telquorin", notice.c_str());
}

void TForm1::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_DRAWCLIPBOARD:
        WMDrawClipboard(Message);
        break;
    case WM_CHANGECBCHAIN:
        WMChangeCBChain(Message);
        break;
    case WM_DPICHANGED:
        ScaleTo(static_cast<int>(Message.WParam & 0xFFFF));
        Message.Result = 0;
        break;
    case WM_COPYDATA:
        WMCopyData(Message);
        break;
    case WM_QUERYENDSESSION:
        // The framework answers it with the close query; FormCloseQuery must know who asks.
        session_ending_ = true;
        TForm1Design::Dispatch(Message);
        session_ending_ = false;
        break;
    default:
        TForm1Design::Dispatch(Message);
    }
}

void TForm1::WMDrawClipboard(TMessage& Message) {
    if (Clipboard.ReadText()) {
        const char* text = Clipboard.Text().c_str();
        FoundNumber found;
        if (cfg.number_pick == "phone" ? pick_phone_number(text, found) : take_all_digits(text, found)) {
            tel_to = dial_form(found, Rules());
            number_typed_ = false;
            // The field is set only with a new number; setting the same text again changes nothing.
            setting_field_ = true;
            Edit1->SetText(tel_to);
            setting_field_ = false;
            UpdateDialItem();
        }
    }
    Clipboard.PassOn(Message);
}

void TForm1::WMChangeCBChain(TMessage& Message) { Clipboard.ChainChanged(Message); }

void TForm1::LeaveClipboardChain() { Clipboard.Leave(Handle()); }
