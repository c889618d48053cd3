// The program: the one object that knows every part and wires them together. It owns the
// settings, the event log, the notification icon, the clipboard watcher, the settings window
// and the activities that run (a dial, the settings window's account check). The main window
// shows what the program tells it and raises the user's intents here.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/calls_file.h"
#include "app/main_form.h"
#include "app/recent_calls_form.h"
#include "app/settings_form.h"
#include "calls/address_book.h"
#include "calls/call_run.h"
#include "calls/incoming_watch.h"
#include "capture/clipboard_watcher.h"
#include "capture/number_rules.h"
#include "calls/dial_texts.h"
#include "common/file_bytes.h"
#include "log/event_log.h"
#include "manager/manager_session.h"
#include "platform/application.h"
#include "platform/keychain.h"
#include "settings/settings.h"
#include "settings/stored_secret.h"
#include "texts/catalogue.h"
#include "tray/call_notices.h"
#include "tray/tray_obj.h"

class Program : private CallListener, private SessionListener, private StoredSecretListener {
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
    // The buttons' and the tray menu's captions, from the settings' labels, and the window's
    // hint in the settings' language.
    void ApplyLabels();

    // The selected profile, or an empty one when none is selected.
    const Profile& SelectedProfile() const;
    DialRules Rules() const;
    // What a dial now calls: a copied number as the field shows it, a typed one with the
    // dialling rules applied; empty when there is no number.
    std::string NumberToDial() const;

    // Dialing. DoDial starts a dial (Call) and returns; the dial's reports finish it.
    void DoDial();
    bool Dialing() const { return Call.Running(); }

    // The clipboard: a change notice, and a change in the chain of viewers.
    void ClipboardChanged(TMessage& Message);
    void LeaveClipboardChain();
    void StartNotice();

    // Numbers from links and the command line (app/dial_links.cpp): another start's message.
    void WMCopyData(TMessage& Message);
    // Puts the number in the field, shows the window, and dials unless link_action=fill.
    void TakeLinkNumber(const std::string& number);

    // The key for the selected text (app/selected_text.cpp): registers the key the settings
    // name, or tells why it cannot work.
    void SetUpHotKey();
    void ReleaseHotKey();
    void HotKeyPressed(TMessage& Message);
    // Takes the number from the selected text into the field, shows the window, and dials
    // unless hotkey_action=fill; a notice when the selection holds none.
    void DialSelection();

    // Tray icon and menu.
    void TrayIconClick();
    void TrayIconContextMenu();
    void TrayMenuClickHide(TObject* Sender);
    void TrayMenuClickExit(TObject* Sender);
    // The menu's dial item names the number it dials and is greyed while there is none to dial
    // or a dial runs; kept current with every change of either.
    void UpdateDialItem();

    // The recent calls (app/recent_calls.cpp): the window, and the calls file behind it.
    void TrayMenuClickRecent(TObject* Sender);
    // Shows the window with the calls kept; one that is open comes to the front.
    void OpenRecentCalls();
    // Keeps a call that ended (a dial, an incoming call answered or missed) and shows it in the
    // window if that is open.
    void RecordCall(const CallRecord& call);
    // Dials a number of the list as a typed one: it goes into the field, and the dialling rules
    // apply.
    void DialBack(const CallRecord& call);
    // A call's number as the address book and the look-up address take it.
    std::string KnownNumber(const CallRecord& call) const;

    // The settings window (app/settings_window.cpp, app/account_check.cpp).
    void TrayMenuClickSettings(TObject* Sender);
    // Shows the window with what the file holds now; one that is open comes to the front.
    void OpenSettings();
    // Takes the saved file at once: profile buttons, labels, layout, log, the next dial's address;
    // `saved` is where the secret now stands.
    void SettingsSaved(const SecretPlace& saved);
    // Runs the account check with the window's values and shows what it found there.
    void TestConnection(TSettingsForm& form);
    // Ends a check still running, unheard: its window is about to go.
    void EndConnectionTest();
    // Puts the manager.conf account for the window's values on the clipboard; true once there.
    bool CopyPbxConfig(TSettingsForm& form);
    // Puts `text` on the clipboard; the watcher then leaves that copy's digits alone.
    bool PutOnClipboard(const std::string& text);
    // Names the rejected profiles in the log and in one notice.
    void ReportRejectedProfiles();
    // Names each key whose value the loader refused and replaced (the user) in the log and a notice.
    void ReportRefusedSettings();
    // Tells, in the log and in a notice, of a secret in a settings file that others may read.
    void ReportReadableSecret();

    s_cfg cfg;     // the settings, as read at start
    TForm1* Form;  // the main window (Form1); the application owns it
    TSettingsForm* SettingsForm = nullptr;  // owned by the main window; made anew at each opening
    TRecentCallsForm* RecentForm = nullptr;  // owned by the main window; made at its first opening
    bool not_set_up = false;                // no manager address: the first run
    std::string caption_text;               // the window's caption
    std::string hint_text;                  // the window's hint
    EventLog Log;
    ClipboardWatcher Clipboard;
    TrayObj Tray;  // after the main window, which it hooks; goes before it
    CallRun Call;  // the dial that runs, or ran last
    // The session that stands while watch_calls is on: it announces the calls that ring an own
    // phone, and carries the dials while it is logged in.
    ManagerSession Session;
    IncomingWatch Watch;
    unsigned missed_unseen = 0;  // missed calls since the window was last shown
    CallNotices Notices;  // the notices of calls, held and told as one under a burst
    CallsFile Recent;            // the calls kept, in <exe name>.calls

    // Starts the session for the settings as they are now, or stops it when they want none.
    void WatchCalls();

    // The secret kept in the system's keychain (app/stored_secret.cpp): asked for at start and
    // after Save, and again by a dial while the keychain has not given it. Until it has, no
    // dial and no session starts: they would log in with an empty secret.
    void ReadStoredSecret();
    bool SecretReady() const { return Secret.Ready(); }
    StoredSecret Secret{keychain(), *this};
    // Callers' names and the look-up address (app/caller_names.cpp).
    // The address book's name for `number` as it came from the PBX, or as copied or typed; ""
    // for none. A number as the dial sent it goes through undialled() first.
    std::string NameFor(const std::string& number) const;
    // Opens lookup_url for `number` (as NameFor takes it) in the desktop's browser; nothing
    // without a look-up address or a number, a notice when the desktop will not open it.
    void LookUp(const std::string& number);
    // Reads the address book again, beside the window, when its file changed since it was last
    // read; called when a call comes and when a dial starts, so nothing polls the file.
    void CheckAddressBook();
    // Whether a reading of the address book runs now.
    bool ReadingAddressBook() const { return book_reading_; }
    void TrayMenuClickLookUp(TObject* Sender);

private:
    Language TextLanguage() const { return language_of(cfg.language); }
    const char* Title() const;
    std::string SettingsFile() const;
    std::vector<std::string> ProfileLabels() const;

    // What the user sees of a dial (app/dialing.cpp): the window, the log, the notices.
    void SetDialing(bool on);
    DialTextContext DialContext(const CallRecord& record) const;
    void CallStarted() override;
    void CallLogLine(const std::string& line) override;
    void CallStep(DialStep step) override;
    void CallQueued(const CallRecord& record) override;
    void CallEnded(const CallRecord& record, const CallTrouble& trouble) override;
    // The session and the calls it announces (app/incoming_calls.cpp).
    void SessionUp() override;
    void SessionDown(const ManagerResult& why, bool was_up, std::chrono::milliseconds pause) override;
    void SessionLoginRefused(const std::string& message) override;
    void SessionBlock(const ManagerBlock& block) override;
    void TakeIncoming(const IncomingNews& news);
    void WindowShown();
    void ShowMissedTip();
    void SessionCannotStand(const ManagerResult& why);
    void StoredSecretRead(const KeychainEntry& entry, bool awaited) override;
    void StoredSaveEnded(const SettingsSave& save, bool written, KeychainAnswer answer) override;
    // A dial waits for the keychain, which is asked unless it is already; the window says so
    // until it answers or the wait's deadline ends the dial.
    void WaitForSecret();
    void SecretWaitEnded();
    // What the user reads when the keychain gave no usable secret for `entry`.
    std::string KeychainTrouble(const KeychainEntry& entry) const;
    std::string CallsFileName() const;
    void ShowRecentCalls();
    // The name a notice shows for a caller: the address book's, else the one the PBX gave.
    std::string CallerName(const CallRecord& record) const;
    // `anew`: the settings changed, so the book is read whatever its file's stamp says.
    void ReadAddressBook(bool anew);
    void AddressBookRead(unsigned turn, const std::string& path, const FileStamp& stamp,
                         std::optional<AddressBookLoad> load);
    // The menu holds the look-up item while a look-up address is set; greyed until a call came.
    void UpdateLookUpItem();
    // The selection's read answered (`answered` false: its deadline passed first).
    void SelectionRead(unsigned turn, bool answered, bool has_text, const std::string& text);

    std::string own_copy_;  // what the program last put on the clipboard, without CRs
    bool hotkey_registered_ = false;
    std::string registered_hotkey_;  // the hotkey value registered, as the file writes it
    bool watch_refusal_told_ = false;   // a refused login is told once per run
    // Why the session cannot stand, as the log told it: each kind once until the settings change.
    std::vector<int> watch_troubles_logged_;
    std::optional<TextId> watch_trouble_tip_;  // the tip's words while the session cannot stand
    bool no_call_events_told_ = false;  // so is an account that reads no call events
    unsigned secret_wait_turn_ = 0;    // a dial's deadline for the keychain ends only its own wait
    unsigned settings_form_turn_ = 0;  // the settings window made last, and the one whose Save
    unsigned saving_form_turn_ = 0;    // ... waits for the keychain: a window since made anew hears nothing
    bool calls_refusal_told_ = false;   // and a calls file that cannot be written
    unsigned caption_turn_ = 0;  // a caption set back later only if no dial came in between
    unsigned selection_turn_ = 0;     // the read of the selection the key waits for
    bool selection_reading_ = false;  // a press meanwhile adds nothing: the read's answer serves it
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for calls the desktop runs later
    std::shared_ptr<const AddressBook> book_;  // the address book as last read; null for none
    FileStamp book_stamp_;                    // its file's stamp when it was read
    bool book_read_once_ = false;             // the file was read since the setting last changed
    bool book_reading_ = false;               // a reading runs beside the window
    bool book_check_again_ = false;           // a call or dial came while it ran
    unsigned book_turn_ = 0;                  // a reading for settings since replaced is dropped
    std::shared_ptr<std::atomic<bool>> book_cancel_;  // stops the reading that runs
    std::string last_caller_;                 // the number of the last call that rang, for the look-up item

    class AccountCheckRun;
    std::unique_ptr<AccountCheckRun> account_check_;  // the settings window's check, if one ran
};

// The program while it runs (null otherwise).
extern Program* RunningProgram;

// The tray menu's dial item for `number` ("" for none): the label alone without a number; with
// one, the label and the number, or the language's phrase where the label is a default dial
// label (the English one in every language, else the language's own).
std::string dial_item_caption(const std::string& label, const std::string& number, Language language);
