#include "app/program.h"

#include <cstdio>

#include "app/account_check_run.h"
#include "capture/number_field.h"
#include "platform/desktop.h"
#include "settings/write_settings.h"
#include "telquorin_version.h"

Program* RunningProgram = nullptr;

namespace {
constexpr int kVersionMajor = TELQUORIN_VERSION_MAJOR;
constexpr int kVersionMinor = TELQUORIN_VERSION_MINOR;

TForm1* make_main_form(TApplication& app) {
    app.CreateForm(Form1);
    if (!Form1) throw Exception("");
    return Form1;
}
}  // namespace

// The order of these steps matters: the tray icon exists before the settings are read, the
// log lines follow the loading, the layout needs the profile buttons, and the clipboard chain is
// joined only at the end, once all of this state exists.
Program::Program(TApplication& app)
    : Form(make_main_form(app)),                 // the controls, as designed
      Log([] { return desktop().LocalNow(); }),  // off until the settings are read
      Tray(Form, Form->TrayIcons),               // the notification icon
      Call(*this),                               // the dial
      Notices([this](const std::string& text, std::function<void()> on_click) {
                  Tray.ShowNotice(Title(), text.c_str(), false, std::move(on_click));
              },
              [this](unsigned rang, unsigned missed) {
                  Notices.Tell(user_text(TextId::CallsMeanwhile, TextLanguage(),
                                         {std::to_string(rang), std::to_string(missed)}),
                               false, [this] { OpenRecentCalls(); });
              })
{
    RunningProgram = this;
    // The taskbar button belongs to the application's own window, not to the form, and whether
    // the window shows at start is the settings' choice, not the message loop's.
    WindowHandle app_window = app.Handle();
    long style = desktop().GetWindowLong(app_window, GWL_EXSTYLE);
    desktop().SetWindowLong(app_window, GWL_EXSTYLE, (style & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    app.ShowMainForm = false;

    // What the window and the menu raise.
    Form->OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
    Form->OnDialRequest = [this] { DoDial(); };
    Form->OnNumberChanged = [this] { UpdateDialItem(); };
    Form->OnClipboardChange = [this](TMessage& m) { ClipboardChanged(m); };
    Form->OnClipboardChain = [this](TMessage& m) { Clipboard.ChainChanged(m); };
    Form->OnCopyData = [this](TMessage& m) { WMCopyData(m); };
    Form->OnHotKey = [this](TMessage& m) { HotKeyPressed(m); };
    Form->OnShown = [this] { WindowShown(); };
    Form->TrayMenu1->OnClick = [this](TObject* s) { TrayMenuClickHide(s); };
    Form->TrayMenu2->OnClick = [this](TObject*) { DoDial(); };  // "Dial" in the menu dials, as Button2 does
    Form->TrayMenu3->OnClick = [this](TObject* s) { TrayMenuClickExit(s); };
    Form->TrayMenuSettings->OnClick = [this](TObject* s) { TrayMenuClickSettings(s); };
    Form->TrayMenuRecent->OnClick = [this](TObject* s) { TrayMenuClickRecent(s); };
    Form->TrayMenuLookUp->OnClick = [this](TObject* s) { TrayMenuClickLookUp(s); };
    // A left press at the icon toggles the window; the press that begins a double-click is one,
    // so the double-click itself does nothing more. Panels that tell only of an activation
    // (StatusNotifierItem) report it as such a press.
    Tray.OnClick = [this] { TrayIconClick(); };
    Tray.OnContextMenu = [this] { TrayIconContextMenu(); };

    char caption[64];
    std::snprintf(caption, sizeof caption, "Telquorin v%d.%d", kVersionMajor, kVersionMinor);
    caption_text = caption;
    Form->SetShowHint(true);  // its words follow the language, with the labels

    const std::string ini_path = SettingsFile();
    remove_abandoned_settings_copies(ini_path);
    cfg = load_settings(ini_path, desktop().UserPrefersGerman() ? Language::German : Language::English);
    Log.Configure(cfg.debug, cfg.logfile);
    Log.Write("ProgStart");
    Log.Write("%d valid TELS found in INI", static_cast<int>(cfg.profiles.size()));
    ReportRejectedProfiles();
    ReportRefusedSettings();
    ReportReadableSecret();
    Recent.Open(CallsFileName(), cfg.keep_calls);
    if (Recent.Skipped() > 0) Log.Write("Calls file: %u lines skipped", static_cast<unsigned>(Recent.Skipped()));
    if (!Recent.Writer()) Log.Write("Calls file written by another copy: %s", Recent.Path().c_str());

    Form->CreateProfileButtons(ProfileLabels());

    ApplyLabels();
    Form->ApplyWindowPos({cfg.left, cfg.top, cfg.width, cfg.height}, cfg.horizontal_layout != 0);
    // Once the window stands where it was left: that screen's DPI counts.
    Form->ScaleTo(desktop().WindowDpi(Form->Handle()));
    Form->SetCaption(caption_text);

    Form->ShowNumber(Form->tel_to, false);

    if (cfg.stay_on_top) {
        // Once, at start, without moving, sizing or activating the window.
        desktop().SetWindowPos(Form->Handle(), HWND_TOPMOST, Form->Left(), Form->Top(), Form->Width(),
                               Form->Height(), SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    // Without a manager address nothing can be dialled: the window and the settings show, so
    // a new user need not look for a file to edit.
    not_set_up = cfg.asterisk_host.empty();
    Form->SetVisible(not_set_up || cfg.visible_on_start != 0);

    Log.Write("%s %d", cfg.asterisk_host.c_str(), cfg.asterisk_port);
    if (not_set_up) {
        Tray.SetTip(user_text(TextId::NotSetUpTip, TextLanguage()).c_str());
        OpenSettings();
    }

    // Digits already on the clipboard become the number at once: the registration brings a
    // notice.
    Clipboard.Join(Form->Handle());
    StartNotice();
    SetUpHotKey();
    ReadStoredSecret();
    ReadAddressBook(true);
    WatchCalls();
}

Program::~Program() {
    if (book_cancel_) book_cancel_->store(true);
    if (RunningProgram == this) RunningProgram = nullptr;
}

std::vector<std::string> Program::ProfileLabels() const {
    std::vector<std::string> labels;
    for (const Profile& p : cfg.profiles) labels.push_back(p.label);
    return labels;
}

const char* Program::Title() const { return Application ? Application->Title().c_str() : "Telquorin"; }

std::string Program::SettingsFile() const {
    return Application ? settings_file_name(Application->ExeName()) : std::string();
}

void Program::ApplyLabels() {
    Form->TrayMenu1->SetCaption(cfg.label_showhide);
    Form->TrayMenu2->SetCaption(cfg.label_dial);
    Form->TrayMenu3->SetCaption(cfg.label_exit);
    Form->TrayMenuSettings->SetCaption(cfg.label_settings);
    Form->TrayMenuRecent->SetCaption(cfg.label_recent);
    Form->Button2->SetCaption(cfg.label_dial);
    Form->Button1->SetCaption(cfg.label_showhide);
    Form->FitButtonCaptions();
    hint_text = user_text(TextId::WindowHint, TextLanguage());
    Form->SetHint(hint_text);
    UpdateDialItem();
    UpdateLookUpItem();
}

void Program::FormCloseQuery(TObject*, bool& CanClose) {
    const WindowPlace place = Form->StoreWindowPos();
    cfg.left = place.left;
    cfg.top = place.top;
    cfg.width = place.width;
    cfg.height = place.height;
    try {
        write_settings(SettingsFile(), cfg);
    } catch (const Exception& e) {
        // The file stays as it was. A session that ends cannot wait for an answer: the failure
        // goes to the log and the program ends with it. The user who chose Exit may keep the
        // program running instead, to free the file and try again.
        if (Form->SessionEnding()) {
            Log.Write("%s", e.Message.c_str());
        } else {
            // The log above keeps the exception's fixed words; the box speaks the user's language.
            const std::string refused = user_text(TextId::CannotWriteSettings, TextLanguage(), {SettingsFile()});
            const std::string question = user_text(TextId::QuitWithoutSaving, TextLanguage());
            if (!desktop().AskYesNo(Title(), refused + "\n\n" + question)) {
                CanClose = false;
                return;
            }
        }
    }
    LeaveClipboardChain();
    ReleaseHotKey();
    // Its answer will not be heard: the file keeps the secret, and the Save's values are not written.
    if (Secret.Saving()) Log.Write("Settings not saved: the keychain had not answered");
    Log.Write("ProgShutdown");
    // A dial still running is cut short: logged off when logged in, and closed.
    Call.Cancel();
    Session.Stop();
    CanClose = true;
}

const Profile& Program::SelectedProfile() const {
    static const Profile none;
    const int selected = Form->tel_selected;
    return selected >= 1 && selected <= static_cast<int>(cfg.profiles.size()) ? cfg.profiles[selected - 1] : none;
}
