#include "app/telquorin_unit1.h"

#include <cstdio>

#include "capture/clipboard_watcher.h"
#include "capture/number_field.h"
#include "dial/dial_script.h"
#include "log/event_log.h"
#include "platform/application.h"
#include "platform/desktop.h"
#include "settings/settings.h"
#include "settings/write_settings.h"
#include "telquorin_version.h"

TForm1* Form1 = nullptr;
char caption_text[256] = "";
char hint_text[256] = "";
int tel_selected = 0;
TButton* tel_buttons[3] = {nullptr, nullptr, nullptr};
const int row_height = 20;

namespace {
constexpr int kVersionMajor = TELQUORIN_VERSION_MAJOR;
constexpr int kVersionMinor = TELQUORIN_VERSION_MINOR;
const char kHint[] = "Copy a telephone number anywhere, then press the dial button";
}  // namespace

// The order of these steps matters: the tray icon exists before the settings are read, the
// log lines follow the loading, the layout needs the profile buttons, and the clipboard chain is
// joined only in FormCreate, once all of this state exists.
TForm1::TForm1(TComponent* AOwner)
    : TForm1Design(AOwner),              // the controls, as designed
      Tray(this, TrayIcons, PopupMenu1)  // the notification icon
{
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
    ClientSocket1->OnConnecting = [this](TObject* s) { ClientSocket1Connecting(s); };
    ClientSocket1->OnConnect = [this](TObject* s) { ClientSocket1Connect(s); };
    ClientSocket1->OnDisconnect = [this](TObject* s) { ClientSocket1Disconnect(s); };

    std::snprintf(caption_text, sizeof caption_text, "Telquorin v%d.%d", kVersionMajor, kVersionMinor);
    std::snprintf(hint_text, sizeof hint_text, "%s", kHint);
    SetShowHint(true);
    SetHint(hint_text);

    set_default_settings();
    load_settings(settings_file_name(Application->ExeName()));
    write_log("ProgStart");
    write_log("%d valid TELS found in INI", tel_count);

    CreateProfileButtons();

    TrayMenu1->SetCaption(cfg.label_showhide);
    TrayMenu2->SetCaption(cfg.label_dial);
    TrayMenu3->SetCaption(cfg.label_exit);
    Button2->SetCaption(cfg.label_dial);
    Button1->SetCaption(cfg.label_showhide);
    ApplyWindowPos();
    SetCaption(caption_text);

    Edit1->SetText(tel_to);

    ClientSocket1->SetAddress(cfg.asterisk_host);
    ClientSocket1->SetPort(cfg.asterisk_port);

    if (cfg.stay_on_top) {
        // Once, at start, without moving, sizing or activating the window.
        desktop().SetWindowPos(Handle(), HWND_TOPMOST, Left(), Top(), Width(), Height(),
                               SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    SetVisible(cfg.visible_on_start != 0);

    write_log("%s %d", ClientSocket1->Address().c_str(), ClientSocket1->Port());
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCloseQuery(TObject*, bool& CanClose) {
    StoreWindowPos();
    try {
        write_settings();
    } catch (const Exception& e) {
        // The file stays as it was. A session that ends cannot wait for an answer: the failure
        // goes to the log and the program ends with it. The user who chose Exit may keep the
        // program running instead, to free the file and try again.
        if (session_ending_) {
            write_log("%s", e.Message.c_str());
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
    write_log("ProgShutdown");
    if (ClientSocket1->Active()) ClientSocket1->Close();
    CanClose = true;
}

void reset_unit_globals() {
    tel_to.clear();
    clip_text.clear();
    clip_reading = 0;
    next_viewer = 0;
    cfg = s_cfg();
    tel_count = 0;
    tel_selected = 0;
    for (TButton*& b : tel_buttons) b = nullptr;
    caption_text[0] = '\0';
    hint_text[0] = '\0';
    reset_event_log();
}
