// The program: the one object that knows every part and wires them together. It owns the
// settings, the event log, the notification icon, the clipboard watcher, the settings window
// and the activities that run (a dial, the settings window's account check). The main window
// shows what the program tells it and raises the user's intents here.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/settings_form.h"
#include "capture/clipboard_watcher.h"
#include "capture/number_rules.h"
#include "dial/dial.h"
#include "dial/dial_texts.h"
#include "dial/manager_connection.h"
#include "log/event_log.h"
#include "platform/application.h"
#include "settings/settings.h"
#include "texts/catalogue.h"
#include "tray/tray_obj.h"

class Program : private ManagerListener {
public:
    // Reads the settings and makes the main window (as `app`'s main form), the notification
    // icon and the log; joins the clipboard chain once all of that stands. A program without a
    // manager address shows its window and the settings window.
    explicit Program(TApplication& app);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Start and close.
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    // The buttons' and the tray menu's captions, from the settings' labels.
    void ApplyLabels();

    // The selected profile, or an empty one when none is selected.
    const Profile& SelectedProfile() const;
    DialRules Rules() const;
    // What a dial now calls: a copied number as the field shows it, a typed one with the
    // dialling rules applied; empty when there is no number.
    std::string NumberToDial() const;

    // Dialing. DoDial starts a dial and returns; the connection's reports finish it.
    void DoDial();
    bool Dialing() const { return dialing_; }
    // How long a queued call's outcome is waited for; shorter in tests.
    std::chrono::milliseconds outcome_wait = DialConversation::kOutcomeWait;

    // The clipboard: a change notice, and a change in the chain of viewers.
    void ClipboardChanged(TMessage& Message);
    void LeaveClipboardChain();
    void StartNotice();

    // Numbers from links and the command line (app/dial_links.cpp): another start's message.
    void WMCopyData(TMessage& Message);
    // Puts the number in the field, shows the window, and dials unless link_action=fill.
    void TakeLinkNumber(const std::string& number);

    // Tray icon and menu.
    void TrayIconClick();
    void TrayIconContextMenu();
    void TrayMenuClickHide(TObject* Sender);
    void TrayMenuClickExit(TObject* Sender);
    // The menu's dial item names the number it dials and is greyed while there is none to dial
    // or a dial runs; kept current with every change of either.
    void UpdateDialItem();

    // The settings window (app/settings_window.cpp, app/connection_test.cpp).
    void TrayMenuClickSettings(TObject* Sender);
    // Shows the window with what the file holds now; one that is open comes to the front.
    void OpenSettings();
    // Takes the saved file at once: profile buttons, labels, layout, log, the next dial's address.
    void SettingsSaved();
    // Runs the connection test with the window's values and shows what it found there.
    void TestConnection(TSettingsForm& form);
    // Ends a test still running, unheard: its window is about to go.
    void EndConnectionTest();
    // Names the rejected profiles in the log and in one notice.
    void ReportRejectedProfiles();

    s_cfg cfg;     // the settings, as read at start
    TForm1* Form;  // the main window (Form1); the application owns it
    TSettingsForm* SettingsForm = nullptr;  // owned by the main window; made anew at each opening
    bool not_set_up = false;                // no manager address: the first run
    std::string caption_text;               // the window's caption
    std::string hint_text;                  // the window's hint
    EventLog Log;
    ClipboardWatcher Clipboard;
    TrayObj Tray;  // after the main window, which it hooks; goes before it

private:
    Language TextLanguage() const { return language_of(cfg.language); }
    const char* Title() const;
    std::string SettingsFile() const;
    std::vector<std::string> ProfileLabels() const;

    // The dial that runs, or ran last.
    void SetDialing(bool on);
    DialTextContext DialContext() const;
    void ManagerConnected() override;
    void ManagerBlockTaken() override;
    void ManagerClosed(const ManagerResult& result) override;
    void DialConnecting();
    void DialConnected();
    void DialDisconnected();
    bool dialing_ = false;  // a dial runs: from the click until its connection closed
    std::unique_ptr<DialConversation> dial_;
    ManagerConnection manager_;  // after dial_: goes first, as it may still speak for it
    std::string dial_log_copy_, dial_number_, dial_channel_, dial_phone_, dial_host_;
    int dial_port_ = 0;
    int dial_profile_ = 0;
    bool copy_logged_ = false;
    bool queued_told_ = false;
    unsigned dial_count_ = 0;
    unsigned caption_turn_ = 0;  // a caption set back later only if no dial came in between
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for calls the desktop runs later

    class ConnectionTestRun;
    std::unique_ptr<ConnectionTestRun> connection_test_;  // the settings window's test, if one ran
};

// The program while it runs (null otherwise).
extern Program* RunningProgram;

// The tray menu's dial item for `number` ("" for none): the label alone without a number; with
// one, the label and the number, or the language's phrase where the label is a default dial
// label (the English one in every language, else the language's own).
std::string dial_item_caption(const std::string& label, const std::string& number, Language language);
