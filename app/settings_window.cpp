#include <cstdint>

#include "app/entry.h"
#include "app/program.h"
#include "calls/pbx_config.h"
#include "common/text.h"
#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "settings/keychain_secret.h"
#include "settings/profile_file.h"
#include "settings/settings_table.h"

void Program::TrayMenuClickSettings(TObject*) { OpenSettings(); }

// Made anew at each opening, so that it shows the file as it is now (edited by hand, or the
// exit's write); the old window is hidden by then, and none of its handlers is running. A Save
// of the old one that waits for the keychain goes on without it: it is the program's.
void Program::OpenSettings() {
    if (SettingsForm && SettingsForm->Visible()) {
        desktop().SetForegroundWindow(SettingsForm->Handle());
        return;
    }
    EndConnectionTest();
    delete SettingsForm;
    SettingsForm = new TSettingsForm(Form, SettingsFile(), language_of(cfg.language));
    const unsigned turn = ++settings_form_turn_;
    // The secret the keychain gave, or the keychain asked again for it: it may have been
    // unlocked since, and the window shows it once it comes.
    if (SecretReady() && cfg.secret_store == "keychain") SettingsForm->ShowStoredSecret(secret_entry(cfg), cfg.secret);
    else if (!SecretReady() && !Secret.Reading()) ReadStoredSecret();
    SettingsForm->OnSave = [this, turn](const SettingsSave& save) {
        saving_form_turn_ = turn;
        return Secret.Save(save);
    };
    SettingsForm->OnSaved = [this](const SecretPlace& saved) { SettingsSaved(saved); };
    SettingsForm->OnTestConnection = [this](TSettingsForm& f) { TestConnection(f); };
    SettingsForm->OnTestAbandoned = [this] { EndConnectionTest(); };
    SettingsForm->OnCopyPbxConfig = [this](TSettingsForm& f) { return CopyPbxConfig(f); };
    SettingsForm->SetVisible(true);
    desktop().SetForegroundWindow(SettingsForm->Handle());
}

// The account for the values as they stand in the window, saved or not, as --pbx-config prints
// it for the saved ones. A host name is not looked up here, which could hold the window: the
// block then asks for this computer's address.
bool Program::CopyPbxConfig(TSettingsForm& form) {
    s_cfg values = load_settings(SettingsFile());
    values.language = form.TextLanguage() == Language::German ? "german" : "english";
    values.user = form.FieldOf("user")->Value();
    if (values.user.empty()) values.user = default_of(*form.FieldOf("user")->setting, form.TextLanguage());
    values.asterisk_host = form.FieldOf("asterisk_host")->Value();
    std::int32_t port = 0;
    values.asterisk_port = parse_int32(form.FieldOf("asterisk_port")->Value(), port) ? port : 5038;
    values.profiles.clear();
    for (int i = 0; i < 3; ++i) {
        TSettingsForm::ProfileRow& row = form.Profile(i);
        const std::string label = row.edits[kLabelColumn]->Text();
        const std::string number = row.edits[kNumberColumn]->Text();
        const std::string channel = row.edits[kChannelColumn]->Text();
        if (profile_problem(label, number, channel) == ProfileProblem::None)
            values.profiles.push_back(Profile{label, 0, channel, ""});
    }
    return PutOnClipboard(pbx_config_block(values, SettingsFile(),
                                           this_pc_address(values.asterisk_host, values.asterisk_port, false)));
}

void Program::SettingsSaved(const SecretPlace& saved) {
    // The window is gone: a test still running would ask about a certificate for values it
    // no longer shows.
    EndConnectionTest();
    s_cfg fresh = load_settings(SettingsFile());
    // The window's place is not edited there: it stays where it is, and exit stores it.
    fresh.left = cfg.left;
    fresh.top = cfg.top;
    fresh.width = cfg.width;
    fresh.height = cfg.height;
    cfg = fresh;
    Log.Configure(cfg.debug, cfg.logfile);
    Log.Write("Settings saved");
    // The secret has just been kept in the keychain: no need to ask for it back.
    if (secret_from_keychain(cfg) && saved.keychain && saved.entry == secret_entry(cfg) && !saved.secret.empty()) {
        Secret.Accept(saved.entry, saved.secret);
        cfg.secret = saved.secret;
    } else {
        ReadStoredSecret();
    }

    Form->CreateProfileButtons(ProfileLabels());
    ApplyLabels();
    Form->ArrangeInOneRow(cfg.horizontal_layout != 0);

    Log.Write("%s %d", cfg.asterisk_host.c_str(), cfg.asterisk_port);
    desktop().SetWindowPos(Form->Handle(), cfg.stay_on_top ? HWND_TOPMOST : HWND_NOTOPMOST, Form->Left(),
                           Form->Top(), Form->Width(), Form->Height(), SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    SetUpHotKey();
    Recent.SetKeep(cfg.keep_calls);
    if (RecentForm) {
        RecentForm->SetLanguage(TextLanguage());
        ShowRecentCalls();
    }
    ReadAddressBook(true);
    if (not_set_up && !cfg.asterisk_host.empty()) {
        not_set_up = false;
        Tray.SetTip(Title());
    }
    WatchCalls();
}

// Once at start: a profile that silently vanished would leave its owner wondering why its button
// is missing, and a dial without one sends no channel.
void Program::ReportRejectedProfiles() {
    if (cfg.rejected_profiles.empty()) return;
    for (const RejectedProfile& r : cfg.rejected_profiles) Log.Write("%s", rejected_profile_line(r).c_str());
    Tray.ShowNotice(Title(),
                    rejected_profiles_notice(cfg.rejected_profiles, SettingsFile(), language_of(cfg.language)).c_str(),
                    true);
}

// Once at start: a user the loader replaced by its default would log in as someone else, and
// the admin's manager.conf could not hold the one the file names.
void Program::ReportRefusedSettings() {
    for (const std::string& key : cfg.refused_keys) {
        if (key != "user") continue;
        const std::string def = default_of(setting_of(key), TextLanguage());
        Log.Write("INI user ignored: manager.conf cannot hold it, using %s", def.c_str());
        const std::string text = user_text(TextId::AccountNameRefused, TextLanguage(), {SettingsFile(), def});
        Tray.ShowNotice(Title(), text.c_str(), true);
    }
}

// Once at start, and never mended by the program itself: the mode of a file it did not create
// is its owner's choice (a shared account's file may be meant for the group).
void Program::ReportReadableSecret() {
    const std::string file = SettingsFile();
    if (cfg.secret.empty() || !readable_by_others(file)) return;
    const std::string word = shell_word(file);
    Log.Write("INI readable by other users, holds the secret: chmod 600 %s", word.c_str());
    Tray.ShowNotice(Title(), user_text(TextId::SettingsReadableByOthers, TextLanguage(), {word}).c_str(), true);
}
