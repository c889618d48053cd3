// The main form: start-up order, close handling, and the handlers of every part of the program.
// It holds the program's state and is the one caller of the feature modules.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "app/form1_design.h"
#include "app/settings_form.h"
#include "capture/clipboard_watcher.h"
#include "capture/number_rules.h"
#include "dial/dial.h"
#include "dial/dial_texts.h"
#include "dial/manager_connection.h"
#include "log/event_log.h"
#include "settings/settings.h"
#include "tray/tray_obj.h"

constexpr int row_height = 20;  // height of the field and of every button, at 96 DPI
// Room beside a profile button's caption, at 96 DPI: the button's frame and a little air.
constexpr int profile_button_margin = 16;
// The narrowest number field the one-row layout keeps, at 96 DPI: about a dozen digits.
constexpr int min_field_width = 80;

class TForm1 : public TForm1Design, private ManagerListener {
public:
    explicit TForm1(TComponent* AOwner);
    ~TForm1() override;

    // Start and close.
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    // The buttons' and the tray menu's captions, from the settings' labels.
    void ApplyLabels();

    // Window layout and visibility.
    void ApplyWindowPos();
    void StoreWindowPos();
    void FormResize(TObject* Sender);
    // The layout's pixel figures are those of a 96-DPI screen; Scaled gives one for the screen
    // the window stands on. ScaleTo takes a new DPI (the start, a move to another screen) and
    // arranges the window again.
    int Scaled(int pixels_at_96) const;
    void ScaleTo(int dpi);
    int Dpi() const { return dpi_; }
    void Button1Click(TObject* Sender);

    // Profile buttons.
    void CreateProfileButtons();
    void ProfileButtonClick(TObject* Sender);
    // A profile button's width on this screen: its label as drawn in bold (the selected look,
    // the wider one) and the margin.
    int ProfileButtonWidth(const std::string& label) const;
    int TelCount() const { return static_cast<int>(cfg.profiles.size()); }
    // The selected profile, or an empty one when none is selected.
    const Profile& SelectedProfile() const;

    // Dialing. DoDial starts a dial and returns; the connection's reports finish it.
    void DoDial(TObject* Sender);
    void Edit1KeyPress(TObject* Sender, char& Key);
    bool Dialing() const { return dialing_; }
    // How long a queued call's outcome is waited for; shorter in tests.
    std::chrono::milliseconds outcome_wait = DialConversation::kOutcomeWait;
    void ClientSocket1Connecting(TObject* Sender);
    void ClientSocket1Connect(TObject* Sender);
    void ClientSocket1Disconnect(TObject* Sender);

    // Number field and clipboard.
    void Edit1Change(TObject* Sender);
    DialRules Rules() const;
    // What a dial now calls: a copied number as the field shows it, a typed one with the
    // dialling rules applied; empty when there is no number.
    std::string NumberToDial() const;
    void FormCreate(TObject* Sender);
    void Dispatch(TMessage& Message) override;
    void WMDrawClipboard(TMessage& Message);
    void WMChangeCBChain(TMessage& Message);
    void LeaveClipboardChain();
    void StartNotice();

    // Numbers from links and the command line (app/dial_links.cpp).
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
    TSettingsForm* SettingsForm = nullptr;  // owned by the form; made anew at each opening
    bool not_set_up = false;                // no manager address: the first run

    s_cfg cfg;                             // the settings, as read at start
    std::string tel_to;                    // the number to dial; empty while there is none
    int tel_selected = 0;                  // 1-based selected profile, 0 for none
    TButton* tel_buttons[3] = {};          // the profile buttons, in profile order; owned by the form
    std::string caption_text;              // the window's caption
    std::string hint_text;                 // the window's hint
    EventLog Log;
    ClipboardWatcher Clipboard;
    TrayObj Tray;  // declared last: constructed right after the design, destroyed first

private:
    int dpi_ = 96;
    int field_left_ = 0;        // the field's designed left edge, at 96 DPI
    int showhide_font_96_ = 0;  // Button1's designed font height, at 96 DPI
    bool session_ending_ = false;  // the close request comes from the end of the user's session
    bool setting_field_ = false;   // the program, not the user, is changing the field
    bool number_typed_ = false;    // the field's number was typed, not copied
    bool dialing_ = false;         // a dial runs: from the click until its connection closed

    // The dial that runs, or ran last.
    void SetDialing(bool on);
    bool German() const { return cfg.language == "german"; }
    DialTextContext DialContext() const;
    void ManagerConnected() override;
    void ManagerBlockTaken() override;
    void ManagerClosed(const ManagerResult& result) override;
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

extern TForm1* Form1;

// The tray menu's dial item for `number` ("" for none): the label alone without a number; with
// one, the label and the number, or the language's phrase where the label is the default "Dial".
std::string dial_item_caption(const std::string& label, const std::string& number, bool german);
