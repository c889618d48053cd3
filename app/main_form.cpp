#include "app/main_form.h"

#include <cstdio>

#include "app/connection_test_run.h"
#include "common/text.h"
#include "platform/application.h"
#include "platform/desktop.h"
#include "settings/write_settings.h"
#include "telquorin_version.h"

TForm1* Form1 = nullptr;

namespace {
constexpr int kVersionMajor = TELQUORIN_VERSION_MAJOR;
constexpr int kVersionMinor = TELQUORIN_VERSION_MINOR;
const char kHint[] = "Copy a telephone number anywhere, then press the dial button";
}  // namespace

// The order of these steps matters: the tray icon exists before the settings are read, the
// log lines follow the loading, the layout needs the profile buttons, and the clipboard chain is
// joined only in FormCreate, once all of this state exists.
TForm1::TForm1(TComponent* AOwner)
    : TForm1Design(AOwner),                              // the controls, as designed
      Log([] { return desktop().LocalNow(); }),          // off until the settings are read
      Tray(this, TrayIcons)                              // the notification icon
{
    // The taskbar button belongs to the application's own window, not to the form, and whether
    // the window shows at start is the settings' choice, not the message loop's.
    if (Application) {
        WindowHandle app = Application->Handle();
        long style = desktop().GetWindowLong(app, GWL_EXSTYLE);
        desktop().SetWindowLong(app, GWL_EXSTYLE, (style & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
        Application->ShowMainForm = false;
    }

    field_left_ = Edit1->Left();
    showhide_font_96_ = Button1->Font().Height;

    // The design's event bindings.
    OnResize = [this](TObject* s) { FormResize(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2->OnClick = [this](TObject* s) { DoDial(s); };
    Edit1->OnChange = [this](TObject* s) { Edit1Change(s); };
    TrayMenu1->OnClick = [this](TObject* s) { TrayMenuClickHide(s); };
    TrayMenu2->OnClick = [this](TObject* s) { DoDial(s); };  // "Dial" in the menu dials, as Button2 does
    TrayMenu3->OnClick = [this](TObject* s) { TrayMenuClickExit(s); };
    TrayMenuSettings->OnClick = [this](TObject* s) { TrayMenuClickSettings(s); };
    Edit1->OnKeyPress = [this](TObject* s, char& k) { Edit1KeyPress(s, k); };
    // A left press at the icon toggles the window; the press that begins a double-click is one,
    // so the double-click itself does nothing more. Panels that tell only of an activation
    // (StatusNotifierItem) report it as such a press.
    Tray.OnClick = [this] { TrayIconClick(); };
    Tray.OnContextMenu = [this] { TrayIconContextMenu(); };

    char caption[64];
    std::snprintf(caption, sizeof caption, "Telquorin v%d.%d", kVersionMajor, kVersionMinor);
    caption_text = caption;
    hint_text = kHint;
    SetShowHint(true);
    SetHint(hint_text);

    const std::string ini_path = settings_file_name(Application->ExeName());
    remove_abandoned_settings_copies(ini_path);
    cfg = load_settings(ini_path);
    Log.Configure(cfg.debug, cfg.logfile);
    Log.Write("ProgStart");
    Log.Write("%d valid TELS found in INI", TelCount());
    ReportRejectedProfiles();

    CreateProfileButtons();

    ApplyLabels();
    ApplyWindowPos();
    // Once the window stands where it was left: that screen's DPI counts.
    ScaleTo(desktop().WindowDpi(Handle()));
    SetCaption(caption_text);

    setting_field_ = true;
    Edit1->SetText(tel_to);
    setting_field_ = false;


    if (cfg.stay_on_top) {
        // Once, at start, without moving, sizing or activating the window.
        desktop().SetWindowPos(Handle(), HWND_TOPMOST, Left(), Top(), Width(), Height(),
                               SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    // Without a manager address nothing can be dialled: the window and the settings show, so
    // a new user need not look for a file to edit.
    not_set_up = cfg.asterisk_host.empty();
    SetVisible(not_set_up || cfg.visible_on_start != 0);

    Log.Write("%s %d", cfg.asterisk_host.c_str(), cfg.asterisk_port);
    if (not_set_up) {
        Tray.SetTip(native_text(cfg.language == "german" ? "Telquorin: noch nicht eingerichtet"
                                                         : "Telquorin: not set up yet").c_str());
        OpenSettings();
    }
}

void TForm1::ApplyLabels() {
    TrayMenu1->SetCaption(cfg.label_showhide);
    TrayMenu2->SetCaption(cfg.label_dial);
    TrayMenu3->SetCaption(cfg.label_exit);
    TrayMenuSettings->SetCaption(cfg.label_settings);
    Button2->SetCaption(cfg.label_dial);
    Button1->SetCaption(cfg.label_showhide);
    UpdateDialItem();
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCloseQuery(TObject*, bool& CanClose) {
    StoreWindowPos();
    try {
        write_settings(settings_file_name(Application->ExeName()), cfg);
    } catch (const Exception& e) {
        // The file stays as it was. A session that ends cannot wait for an answer: the failure
        // goes to the log and the program ends with it. The user who chose Exit may keep the
        // program running instead, to free the file and try again.
        if (session_ending_) {
            Log.Write("%s", e.Message.c_str());
        } else {
            const char* question = cfg.language == "german" ? "Ohne Speichern der Einstellungen beenden?"
                                                            : "Quit without saving the settings?";
            if (!desktop().AskYesNo(Application->Title(), e.Message + "\n\n" + question)) {
                CanClose = false;
                return;
            }
        }
    }
    LeaveClipboardChain();
    Log.Write("ProgShutdown");
    // A dial still running is cut short: logged off when logged in, and closed.
    manager_.Cancel();
    CanClose = true;
}
