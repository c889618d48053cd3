#include "app/main_form.h"

#include "capture/number_field.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* AOwner) : TForm1Design(AOwner) {
    field_left_ = Edit1->Left();
    showhide_font_96_ = Button1->Font().Height;

    // The design's event bindings; the program binds the menu's and its own.
    OnResize = [this](TObject* s) { FormResize(s); };
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2->OnClick = [this](TObject*) {
        if (OnDialRequest) OnDialRequest();
    };
    Edit1->OnChange = [this](TObject* s) { Edit1Change(s); };
    Edit1->OnKeyPress = [this](TObject* s, char& k) { Edit1KeyPress(s, k); };
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

// What the field shows is the number: a field edited down to no digits (or to more than a
// number has) holds none, so a dial cannot reach a number the user no longer sees.
void TForm1::Edit1Change(TObject*) {
    if (!extract_digits(Edit1->Text().c_str(), tel_to)) tel_to.clear();
    if (!setting_field_) number_typed_ = true;
    if (OnNumberChanged) OnNumberChanged();
}

// The field is set only with a new number; setting the same text again changes nothing.
void TForm1::ShowNumber(const std::string& text, bool typed) {
    number_typed_ = typed;
    setting_field_ = true;
    Edit1->SetText(text);
    setting_field_ = false;
    if (OnNumberChanged) OnNumberChanged();
}

void TForm1::SetDialEnabled(bool enabled) { Button2->SetEnabled(enabled); }

// Enter in the number field dials, as the dial button does (and not while it is off).
void TForm1::Edit1KeyPress(TObject*, char& Key) {
    if (Key != '\r') return;
    Key = 0;
    if (Button2->Enabled() && OnDialRequest) OnDialRequest();
}

void TForm1::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_DRAWCLIPBOARD:
        if (OnClipboardChange) OnClipboardChange(Message);
        break;
    case WM_CHANGECBCHAIN:
        if (OnClipboardChain) OnClipboardChain(Message);
        break;
    case WM_DPICHANGED:
        ScaleTo(static_cast<int>(Message.WParam & 0xFFFF));
        Message.Result = 0;
        break;
    case WM_COPYDATA:
        if (OnCopyData) OnCopyData(Message);
        else Message.Result = 0;
        break;
    case WM_HOTKEY:
        if (OnHotKey) OnHotKey(Message);
        break;
    case WM_QUERYENDSESSION:
        // The framework answers it with the close query, which must know who asks.
        session_ending_ = true;
        TForm1Design::Dispatch(Message);
        session_ending_ = false;
        break;
    default:
        TForm1Design::Dispatch(Message);
    }
}

void TForm1::SetVisible(bool v) {
    const bool was = Visible();
    TForm1Design::SetVisible(v);
    if (v && !was && OnShown) OnShown();
}
