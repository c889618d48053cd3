#include "app/program.h"
#include "capture/dial_link.h"
#include "platform/application.h"
#include "platform/desktop.h"

// Only a plus and digits are taken from another start, so nothing it sends can become more than
// a number in the manager script.
void Program::WMCopyData(TMessage& Message) {
    const auto* data = reinterpret_cast<const CopyDataStruct*>(Message.LParam);
    // A start without a number: the user looks for this program, so its window comes forward
    // and no second icon appears.
    if (data && data->dwData == kShowWindowCopyData) {
        Message.Result = 1;
        Form->SetVisible(true);
        desktop().SetForegroundWindow(Form->Handle());
        return;
    }
    // A later start with --dial-selection: the key's work, with the selection as it is now.
    if (data && data->dwData == kDialSelectionCopyData) {
        Message.Result = 1;
        desktop().ReplyMessage(1);
        DialSelection();
        return;
    }
    if (!data || data->dwData != kNumberCopyData) {
        Message.Result = 0;
        return;
    }
    if (!is_link_number(static_cast<const char*>(data->lpData), data->cbData)) {
        // Another start (or a program posing as one) sent what is no number: the user, who
        // clicked something, learns why nothing was dialled. The bytes are shown only as
        // printable ASCII and shortened.
        Message.Result = 0;
        const std::string sent = data->lpData ? std::string(static_cast<const char*>(data->lpData), data->cbData) : "";
        const std::string shown = link_text_shown(sent);
        Log.Write("Link refused: not a plus and at most %u digits: %s", static_cast<unsigned>(kMaxNumberDigits),
                  shown.c_str());
        const std::string text =
            user_text(TextId::LinkHandOverRefused, TextLanguage(), {shown, std::to_string(kMaxNumberDigits)});
        Tray.ShowNotice(Title(), text.c_str(), true);
        return;
    }
    // The bytes are ours only while the message lasts, and the answer goes before any dial
    // work: the other start ends now instead of waiting for the PBX, and one that gave up
    // waiting can rely on this program not having the number.
    const std::string number(static_cast<const char*>(data->lpData), data->cbData);
    Message.Result = 1;
    desktop().ReplyMessage(1);
    if (Dialing()) {
        // A dial runs beside the window; a second one would start a call the user cannot follow.
        Log.Write("Link %s refused: dial running", number.c_str());
        const std::string text = user_text(TextId::LinkWhileDialing, TextLanguage(), {number});
        Tray.ShowNotice(Title(), text.c_str(), true);
        return;
    }
    TakeLinkNumber(number);
}

// A link's number counts as typed: the field shows it as the link gave it, and the dialling
// rules apply when it is dialled.
void Program::TakeLinkNumber(const std::string& number) {
    Log.Write("Link %s", number.c_str());
    Form->ShowNumber(number, true);
    Form->SetVisible(true);
    desktop().SetForegroundWindow(Form->Handle());
    if (cfg.link_action == "dial") DoDial();
}
