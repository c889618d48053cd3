// The settings window: every key of the settings file in groups, each with its rule, the
// refusals in plain words as the user types, a connection test with the values as they stand,
// and Save, which writes only the keys the user changed. Built in code on the framework, so it
// is the same window on every desktop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dialog_controls.h"
#include "platform/forms.h"
#include "settings/settings_table.h"
#include "texts/language.h"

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
        TEdit* edit = nullptr;      // every kind but a flag
        TCheckBox* check = nullptr;  // a flag
        THotKey* hotkey = nullptr;   // a key combination
        std::string Value() const;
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

    // Save: refuses with the reasons while a value is refused; writes the changed keys
    // (EIniFileException when the file cannot be written: the window stays as it is), tells
    // OnSaved and hides. Cancel hides and writes nothing.
    void SaveClick(TObject* Sender);
    void CancelClick(TObject* Sender);
    void RevealClick(TObject* Sender);
    void TestClick(TObject* Sender);

    // The connection test's two ends, for whatever carries it: the button is off meanwhile,
    // and the label tells what was found.
    void TestStarted();
    void TestEnded(const std::string& text);

    const std::string& IniPath() const { return ini_path_; }
    Language TextLanguage() const { return language_; }

    // Runs after a successful save, with the window already hidden.
    std::function<void()> OnSaved;
    // Runs on "Test connection"; the handler reads the values and calls TestStarted/TestEnded.
    std::function<void(TSettingsForm&)> OnTestConnection;

    TEdit* Secret = nullptr;
    TButton* RevealButton = nullptr;
    TButton* TestButton = nullptr;
    TLabel* TestResult = nullptr;
    TLabel* ProblemsLabel = nullptr;
    TButton* SaveButton = nullptr;
    TButton* CancelButton = nullptr;

private:
    std::string T(const Bilingual& text) const;
    TGroupBox* Group(int left, int top, int width, int height, const std::string& caption);
    TLabel* Label(int left, int top, int width, const std::string& caption);
    TEdit* Edit(int left, int top, int width, const std::string& text);
    TButton* Button(int left, int top, int width, const std::string& caption);
    // Puts the rows of the keys of `group` into the group at `left`, `top`; returns the y after them.
    int Rows(SettingGroup group, int left, int top);
    void ShowProblems();

    std::string ini_path_;
    Language language_;
    std::vector<Field> fields_;
    bool new_file_ = false;  // no settings file yet: Save creates it
    ProfileRow profiles_[3];
};
