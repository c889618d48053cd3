#include "app/program.h"
#include "capture/number_field.h"
#include "platform/desktop.h"
#include "platform/hot_key.h"

namespace {
// The one key the main window registers.
constexpr int kSelectionHotKeyId = 1;
}  // namespace

// Registered anew after a save that changed it, so the key in the file is the key that works (a
// desktop that asks the user about each key asks only then); a refused one stays in the file
// (another program may free it by the next start) and the user is told, at each save too.
void Program::SetUpHotKey() {
    if (hotkey_registered_ && registered_hotkey_ == cfg.hotkey) return;
    ReleaseHotKey();
    HotKey key;
    if (cfg.hotkey.empty() || !parse_hot_key(cfg.hotkey, key)) return;
    const std::string name = hot_key_text(key);
    if (desktop().RegisterHotKey(Form->Handle(), kSelectionHotKeyId, key)) {
        hotkey_registered_ = true;
        registered_hotkey_ = cfg.hotkey;
        Log.Write("Hotkey %s", name.c_str());
        return;
    }
    const bool desktop_shortcut = desktop().HotKeysNeedDesktopShortcut();
    Log.Write(desktop_shortcut ? "Hotkey %s: desktop shortcut needed" : "Hotkey %s refused", name.c_str());
    const TextId id = desktop_shortcut ? TextId::HotKeyNeedsDesktopShortcut : TextId::HotKeyRefused;
    Tray.ShowNotice(Title(), user_text(id, TextLanguage(), {name, SettingsFile()}).c_str(), !desktop_shortcut);
}

void Program::ReleaseHotKey() {
    if (hotkey_registered_) desktop().UnregisterHotKey(Form->Handle(), kSelectionHotKeyId);
    hotkey_registered_ = false;
}

void Program::HotKeyPressed(TMessage& Message) {
    if (Message.WParam == static_cast<std::uintptr_t>(kSelectionHotKeyId)) DialSelection();
    Message.Result = 0;
}

// The selection's owner is another program, which may be slow or never answer: the window goes
// on meanwhile, and the key gives up after kSelectionReadMs whatever the desktop does.
void Program::DialSelection() {
    if (selection_reading_) {
        Log.Write("Selection: read already running");
        return;
    }
    selection_reading_ = true;
    const unsigned turn = ++selection_turn_;
    std::weak_ptr<int> alive = alive_;
    desktop().ReadSelectedText([this, alive, turn](bool has_text, const std::string& text) {
        if (alive.lock()) SelectionRead(turn, true, has_text, text);
    });
    desktop().CallLater(kSelectionReadMs, [this, alive, turn] {
        if (alive.lock()) SelectionRead(turn, false, false, std::string());
    });
}

// The selection is taken as a copied text is: the number picking and the dialling rules, and the
// field shows the number as it is dialled.
void Program::SelectionRead(unsigned turn, bool answered, bool has_text, const std::string& text) {
    if (!selection_reading_ || turn != selection_turn_) return;  // the other of answer and deadline came first
    selection_reading_ = false;
    if (!answered) {
        Log.Write("Selection: its owner did not hand it over within %d ms", kSelectionReadMs);
        Tray.ShowNotice(Title(), user_text(TextId::SelectionNotHandedOver, TextLanguage()).c_str());
        return;
    }
    FoundNumber found;
    const bool picked = has_text && (cfg.number_pick == "phone" ? pick_phone_number(text.c_str(), found)
                                                                : take_all_digits(text.c_str(), found));
    const std::string number = picked ? dial_form(found, Rules()) : std::string();
    if (number.empty()) {
        Log.Write("Selection: no number");
        Tray.ShowNotice(Title(), user_text(TextId::SelectionWithoutNumber, TextLanguage()).c_str());
        return;
    }
    if (Dialing()) {
        // The field belongs to the dial that runs; a second dial would start a call the user
        // cannot follow.
        Log.Write("Selection %s refused: dial running", number.c_str());
        Tray.ShowNotice(Title(), user_text(TextId::SelectionWhileDialing, TextLanguage(), {number}).c_str(), true);
        return;
    }
    Log.Write("Selection %s", number.c_str());
    Form->tel_to = number;
    Form->ShowNumber(number, false);
    Form->SetVisible(true);
    desktop().SetForegroundWindow(Form->Handle());
    if (cfg.hotkey_action == "dial") DoDial();
}
