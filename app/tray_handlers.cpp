#include "app/program.h"
#include "platform/desktop.h"

void Program::TrayIconClick() { Form->SetVisible(!Form->Visible()); }

std::string dial_item_caption(const std::string& label, const std::string& number, Language language) {
    if (number.empty()) return label;
    // The default labels read better with the number where each language puts it.
    if (label == user_text(TextId::DialLabel, Language::English) || label == user_text(TextId::DialLabel, language))
        return user_text(TextId::DialItemWithNumber, language, {number});
    return label + " " + number;
}

void Program::UpdateDialItem() {
    const std::string number = NumberToDial();
    Form->TrayMenu2->SetCaption(dial_item_caption(cfg.label_dial, number, TextLanguage()));
    Form->TrayMenu2->SetEnabled(!Dialing() && !number.empty());
}

void Program::TrayIconContextMenu() {
    // Without the foreground the menu would not close when the user clicks elsewhere.
    desktop().SetForegroundWindow(Form->Handle());
    UpdateDialItem();
    TPoint at = desktop().CursorPos();
    Form->PopupMenu1->Popup(at.X, at.Y);
}

void Program::TrayMenuClickHide(TObject*) { Form->SetVisible(!Form->Visible()); }

// The close handler runs first; as the main form, closing ends the program.
void Program::TrayMenuClickExit(TObject*) { Form->Close(); }
