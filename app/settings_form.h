// The settings window: every key of the settings file in groups on two pages, each with its
// rule, the refusals in plain words as the user types, a connection test with the values as
// they stand, whether the desktop starts the program, and Save, which writes only the keys the
// user changed. Built in code on the framework, so it is the same window on every desktop; its
// columns are as wide as their words measure in the window's font on the screen it opens on.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/dialog_controls.h"
#include "platform/forms.h"
#include "settings/keychain_secret.h"
#include "settings/settings_table.h"
#include "settings/stored_secret.h"
#include "texts/language.h"

// What the user reads when the settings file cannot be written at Save: {ini_path} named, and
// what to check.
std::string settings_not_written_text(const std::string& ini_path, Language language);

class TSettingsForm : public TForm {
public:
    // Shows what the file at `ini_path` holds (defaults where it holds nothing), the labels of
    // `language` among them; its texts in `language`.
    TSettingsForm(TComponent* AOwner, std::string ini_path, Language language);

    // One editable key: its row of the settings table, its control and the value it started with.
    struct Field {
        const Setting* setting;
        std::string section;  // where the key stands: the label keys' section is the language's
        std::string original;
        TEdit* edit = nullptr;       // a text, address, number or digits
        TCheckBox* check = nullptr;  // a flag
        TComboBox* list = nullptr;   // a choice: its choices in the table's order
        THotKey* hotkey = nullptr;   // a key combination
        std::string Value() const;
        TWinControl* Control() const;  // whichever of the four it has
    };
    // One profile section (TEL1 to TEL3): its four keys.
    struct ProfileRow {
        std::string section;
        TEdit* edits[kProfileColumns] = {};  // in the order of kProfileColumn
        std::string original[kProfileColumns];
    };

    // The field of `key`, or null.
    Field* FieldOf(const std::string& key);
    std::vector<Field>& Fields() { return fields_; }
    ProfileRow& Profile(int i) { return profiles_[i]; }

    // What the control of `f` starts with: the file's value, or in a file Save will create, the
    // value new files of the window's language get (the language among them), which Save writes.
    std::string StartValue(const Field& f) const;

    // Why the values cannot be saved, one plain-words line each; empty when they can.
    std::vector<std::string> Problems();
    // Why the value of `f` cannot be saved, naming the field and its key; "" when it can.
    std::string ProblemOf(const Field& f);
    // The keys whose values differ from those the window started with, and in a file Save
    // creates, those that new files get.
    std::vector<ProfileValue> Changes();

    // Save: refuses with the reasons while a value is refused; changes whether the desktop
    // starts the program where the tick changed (an Exception when the system refuses: nothing
    // is written), and hands the changed keys to OnSave, which writes them (EIniFileException
    // when the file cannot be written: the window stays as it is) or waits for the keychain to
    // keep the secret first, which the window then says. Once written, it hides and tells
    // OnSaved. Cancel ends a running test, hides and writes nothing (a Save that waits goes on).
    void SaveClick(TObject* Sender);
    // What became of a Save that waited for the keychain: written (the window takes the saved
    // values as its own, hides and tells OnSaved), or not (the window keeps the user's values).
    void SaveWritten(const SettingsSave& save);
    void SaveNotWritten();
    void CancelClick(TObject* Sender);
    void RevealClick(TObject* Sender);
    void TestClick(TObject* Sender);
    // Escape is Cancel; Enter is Save while every value can be saved, and does nothing else.
    void FormKeyPress(TObject* Sender, char& Key);
    // Puts the manager.conf account for the values as they stand on the clipboard, through
    // OnCopyPbxConfig, and says so in the test's result line.
    void CopyPbxConfigClick(TObject* Sender);

    // The secret the keychain keeps for `entry`, read once the window was open: shown in the
    // secret's field where the file keeps it there under that entry and the user has not
    // typed another meanwhile.
    void ShowStoredSecret(const KeychainEntry& entry, const std::string& secret);
    // Where the secret stands as the window's values say: where Save puts it.
    SecretPlace SecretAfterSave();
    // Where it stood when the window opened, or at the last Save.
    const SecretPlace& SecretBeforeSave() const { return secret_before_; }

    // The connection test's two ends, for whatever carries it: the button is off meanwhile,
    // and the label tells what was found.
    void TestStarted();
    void TestEnded(const std::string& text);

    const std::string& IniPath() const { return ini_path_; }
    Language TextLanguage() const { return language_; }

    // Writes a Save's values, or starts to (the owner of saving); without one, the window writes
    // them itself, and a secret to keep in the keychain is refused.
    std::function<StoredSecret::SaveStep(const SettingsSave&)> OnSave;
    // Runs after a successful save, with the window already hidden: where the secret stands now.
    std::function<void(const SecretPlace& saved)> OnSaved;
    // Runs on "Test connection"; the handler reads the values and calls TestStarted/TestEnded.
    std::function<void(TSettingsForm&)> OnTestConnection;
    // Runs as the window closes without saving (Cancel, Escape, its close box): a test still
    // running ends there, its connection dropped, and what it would have found goes unheard.
    std::function<void()> OnTestAbandoned;
    // Runs on "Copy manager.conf account"; true once the account is on the clipboard.
    std::function<bool(TSettingsForm&)> OnCopyPbxConfig;

    TEdit* Secret = nullptr;
    TButton* RevealButton = nullptr;
    TButton* TestButton = nullptr;
    TButton* CopyPbxConfigButton = nullptr;
    TLabel* TestResult = nullptr;
    TLabel* ProblemsLabel = nullptr;
    TButton* SaveButton = nullptr;
    TButton* CancelButton = nullptr;
    // Whether the desktop starts the program: system state, not a key of the file.
    TCheckBox* StartWithDesktop = nullptr;

    // The window's two pages, picked by the strip of their tabs over them: the PBX, the own
    // phones and the dialling rules; the window, the log and the calls. The refusals, Save and
    // Cancel stand under them, whichever shows.
    enum Page { kConnectionPage, kProgramPage, kPages };
    TTabControl* Pages = nullptr;
    // The page a control of the window stands on; -1 for those under the pages and the strip.
    int PageOf(const TControl& control) const;
    // Shows `page`, hides the other and picks its tab, as a click on that tab does.
    void ShowPage(int page);

    // The DPI the window is laid out for; its pixel figures are those of 96 DPI scaled to it.
    int Dpi() const { return dpi_; }

private:
    // The widths of a column of rows: caption, control and rule.
    struct Columns {
        int caption = 0, control = 0, rule = 0;
        int Width() const;
    };
    std::string T(const Bilingual& text) const;
    int Scaled(int pixels_at_96) const { return (pixels_at_96 * dpi_ + 48) / 96; }
    int Measure(const std::string& text) const;
    template <class C>
    C* Place(C* control, int left, int top, int width, int height, const std::string& caption);
    TGroupBox* Group(int left, int top, int width, int height, const std::string& caption);
    TLabel* Label(int left, int top, int width, const std::string& caption);
    TEdit* Edit(int left, int top, int width, const std::string& text);
    TButton* Button(int left, int top, const std::string& caption, int width = 0);
    TCheckBox* Check(int left, int top, int width, const std::string& caption);
    // What the rows of the keys of `groups` need.
    Columns Measured(std::initializer_list<SettingGroup> groups) const;
    int CheckWidth(const std::string& caption) const;
    int RevealWidth() const;
    // Puts the rows of the keys of `group` into a group box at `left`, `top`, `width` wide, and
    // `extra` check boxes after its own flags; flags stand two to a row. Returns the y after it.
    int Rows(SettingGroup group, int left, int top, int width, const Columns& c, std::vector<TCheckBox**> extra = {});
    void FieldChanged();
    void ShowProblems();
    // Problems(), each with the page of the value it names.
    struct Refusal {
        std::string text;
        int page;
    };
    std::vector<Refusal> Refusals();
    // What a file Save creates gets for the key: the table's value, but the keychain only where
    // the desktop has one.
    std::string NewFileValue(const Setting& setting) const;

    std::string ini_path_;
    Language language_;
    int dpi_ = 96;
    TFont font_;  // every control's, at the window's DPI
    std::vector<Field> fields_;
    bool new_file_ = false;  // no settings file yet: Save creates it
    ProfileRow profiles_[3];
    // The controls of each page, as they were made; the page that Place() puts them on, -1 for
    // none.
    std::vector<TControl*> page_controls_[kPages];
    int building_page_ = -1;
    SecretPlace secret_before_;
    bool waiting_for_keychain_ = false;  // a Save waits for the keychain to keep the secret
    bool starts_with_desktop_ = false;  // as the desktop told it when the window opened, or last saved
    // The focus when a connection test took the button's away: it goes back to the button at
    // the end unless the user has put it elsewhere meanwhile.
    bool test_had_focus_ = false;
    WindowHandle focus_during_test_ = 0;
};
