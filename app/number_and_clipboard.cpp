#include "app/main_form.h"
#include "capture/number_field.h"

// What the field shows is the number: a field edited down to no digits (or to more than a
// number has) holds none, so a dial cannot reach a number the user no longer sees.
void TForm1::Edit1Change(TObject*) {
    if (!extract_digits(Edit1->Text().c_str(), tel_to)) tel_to.clear();
}

// Digits already on the clipboard become the number at once: the registration brings a notice.
void TForm1::FormCreate(TObject*) { Clipboard.Join(Handle()); }

void TForm1::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_DRAWCLIPBOARD:
        WMDrawClipboard(Message);
        break;
    case WM_CHANGECBCHAIN:
        WMChangeCBChain(Message);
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
    // The field is set only with new digits; setting the same text again changes nothing.
    if (Clipboard.ReadText() && extract_digits(Clipboard.Text().c_str(), tel_to)) Edit1->SetText(tel_to);
    Clipboard.PassOn(Message);
}

void TForm1::WMChangeCBChain(TMessage& Message) { Clipboard.ChainChanged(Message); }

void TForm1::LeaveClipboardChain() { Clipboard.Leave(Handle()); }
