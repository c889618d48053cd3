#include "app/settings_form.h"

#include <algorithm>

#include "common/text.h"
#include "platform/desktop.h"
#include "platform/application.h"
#include "platform/keychain.h"
#include "settings/profile_file.h"
#include "settings/write_settings.h"
#include "texts/catalogue.h"

namespace {

// Pixel figures of the window at 96 DPI; the words' widths are measured.
constexpr int kRow = 22;          // one row of a group: a field and a pixel of air
constexpr int kFieldHeight = 21;  // an edit field or a drop-down list
constexpr int kMargin = 8;        // around the groups and between them
constexpr int kInner = 10;        // a row's indent inside its group
constexpr int kGroupTop = 18;     // a group's title above its first row
constexpr int kGroupBottom = 6;
constexpr int kGap = 6;           // between a caption, its control and its rule
constexpr int kFieldWidth = 100;  // the narrowest control
constexpr int kCheckRoom = 26;    // a check box's box and the air before its caption
constexpr int kButtonRoom = 20;   // a button's frame and air around its caption
constexpr int kListRoom = 36;     // a drop-down list's frame and arrow
constexpr int kMinButton = 80;    // Save and Cancel are at least this wide
constexpr int kSlack = 2;         // what a desktop's label may take beyond its text's advance
constexpr int kTextLines = 44;    // three lines of the window's words: the test's result, the refusals
constexpr int kTabStrip = 26;     // the strip of the pages' tabs: a tab's frame around a line of words

// The window's own words; those of each key stand in the settings table.
constexpr Bilingual kConnectionTab{"Connection", "Verbindung"};
constexpr Bilingual kProgramTab{"Program", "Programm"};
constexpr Bilingual kShow{"Show", "Zeigen"};
constexpr Bilingual kHide{"Hide", "Verbergen"};
constexpr Bilingual kTestConnection{"Test connection", "Verbindung testen"};
constexpr Bilingual kTesting{"Testing\xE2\x80\xA6", "Teste\xE2\x80\xA6"};
constexpr Bilingual kCopyPbxConfig{"Copy manager.conf account", "manager.conf-Konto kopieren"};
constexpr Bilingual kPbxConfigCopied{
    "The manager.conf account for these values is on the clipboard: paste it on the PBX (the README's PBX section).",
    "Das manager.conf-Konto f\xC3\xBCr diese Werte liegt in der Zwischenablage: auf der Telefonanlage einf\xC3\xBCgen "
    "(README, Abschnitt zur Telefonanlage)."};
constexpr Bilingual kPbxConfigNotCopied{"The clipboard could not be had: try again.",
                                        "Die Zwischenablage war nicht verf\xC3\xBCgbar: bitte noch einmal versuchen."};
constexpr Bilingual kSave{"Save", "Speichern"};
constexpr Bilingual kCancel{"Cancel", "Abbrechen"};
constexpr Bilingual kAndMore{" (and more)", " (und mehr)"};
constexpr Bilingual kCannotSave{"These values cannot be saved:", "Diese Werte lassen sich nicht speichern:"};
constexpr Bilingual kNothingWritten{"Nothing was written to ", "Nichts wurde geschrieben in "};
constexpr Bilingual kCheckTheFile{
    "Check that the file is not read-only and that its folder may be written to; the window keeps your values.",
    "Bitte pr\xC3\xBC" "fen, ob die Datei schreibgesch\xC3\xBCtzt ist und ob ihr Ordner "
    "beschrieben werden darf; das Fenster beh\xC3\xA4lt Ihre Werte."};

}  // namespace

std::string settings_not_written_text(const std::string& ini_path, Language language) {
    return user_text(TextId::CannotWriteSettings, language, {ini_path}) + "\n" +
           native_text(kCheckTheFile.In(language));
}

TWinControl* TSettingsForm::Field::Control() const {
    if (check) return check;
    if (list) return list;
    if (hotkey) return hotkey;
    return edit;
}

std::string TSettingsForm::Field::Value() const {
    if (check && setting->tick) return setting->choices[check->Checked() ? 1 : 0];
    if (check) return check->Checked() ? "1" : "0";
    if (list) return list->Text();
    if (hotkey) return hotkey->Caption();
    return edit ? edit->Text() : std::string();
}

std::string TSettingsForm::T(const Bilingual& text) const { return native_text(text.In(language_)); }

int TSettingsForm::Measure(const std::string& text) const { return desktop().TextWidth(font_, text); }

int TSettingsForm::Columns::Width() const { return caption + control + rule; }

template <class C>
C* TSettingsForm::Place(C* control, int left, int top, int width, int height, const std::string& caption) {
    control->SetParent(this);
    control->SetBounds(left, top, width, height);
    control->SetFont(font_);
    control->SetCaption(caption);
    if (building_page_ >= 0) page_controls_[building_page_].push_back(control);
    return control;
}

TGroupBox* TSettingsForm::Group(int left, int top, int width, int height, const std::string& caption) {
    return Place(new TGroupBox(this), left, top, width, height, caption);
}

TLabel* TSettingsForm::Label(int left, int top, int width, const std::string& caption) {
    return Place(new TLabel(this), left, top + Scaled(3), width, Scaled(kRow - 6), caption);
}

TEdit* TSettingsForm::Edit(int left, int top, int width, const std::string& text) {
    TEdit* e = Place(new TEdit(this), left, top, width, Scaled(kFieldHeight), text);
    e->OnChange = [this](TObject*) { FieldChanged(); };
    return e;
}

// As wide as its caption needs, or `width` where that is more.
TButton* TSettingsForm::Button(int left, int top, const std::string& caption, int width) {
    width = std::max(width, Measure(caption) + Scaled(kButtonRoom));
    return Place(new TButton(this), left, top, width, Scaled(kRow), caption);
}

TCheckBox* TSettingsForm::Check(int left, int top, int width, const std::string& caption) {
    TCheckBox* c = Place(new TCheckBox(this), left, top, width, Scaled(kFieldHeight), caption);
    c->OnClick = [this](TObject*) { FieldChanged(); };
    return c;
}

int TSettingsForm::RevealWidth() const {
    return std::max(Measure(T(kShow)), Measure(T(kHide))) + Scaled(kButtonRoom);
}

int TSettingsForm::CheckWidth(const std::string& caption) const { return Measure(caption) + Scaled(kCheckRoom); }

TSettingsForm::Columns TSettingsForm::Measured(std::initializer_list<SettingGroup> groups) const {
    Columns c;
    c.control = Scaled(kFieldWidth);
    bool secret = false;
    for (const Field& f : fields_) {
        if (std::find(groups.begin(), groups.end(), f.setting->group) == groups.end()) continue;
        secret = secret || std::string(f.setting->key) == "secret";
        if (f.setting->kind == SettingKind::Flag || f.setting->tick) continue;
        c.caption = std::max(c.caption, Measure(T(f.setting->caption)) + Scaled(kSlack + kGap));
        c.rule = std::max(c.rule, Measure(rule_text(*f.setting, language_)) + Scaled(kSlack) + Scaled(kGap));
        if (f.setting->kind == SettingKind::Choice)
            for (const char* choice : f.setting->choices)
                c.control = std::max(c.control, Measure(native_text(choice)) + Scaled(kListRoom));
    }
    // The secret's rule is the button that shows it.
    if (secret) c.rule = std::max(c.rule, RevealWidth() + Scaled(kGap));
    return c;
}

int TSettingsForm::Rows(SettingGroup group, int left, int top, int width, const Columns& c,
                        std::vector<TCheckBox**> extra) {
    const int x = left + Scaled(kInner);
    const int half = (width - 2 * Scaled(kInner) - Scaled(kGap)) / 2;
    int y = top + Scaled(kGroupTop);
    // Flags go two to a row, in the order they come, the extra boxes after the group's own.
    std::vector<std::pair<TCheckBox**, std::string>> flags;
    // A pair whose captions do not both fit half a row each takes a row each.
    auto place_flags = [&] {
        for (size_t i = 0; i < flags.size(); i += 2) {
            const bool pair = i + 1 < flags.size() && CheckWidth(flags[i].second) <= half &&
                              CheckWidth(flags[i + 1].second) <= half;
            if (pair) {
                *flags[i].first = Check(x, y, half, flags[i].second);
                *flags[i + 1].first = Check(x + half + Scaled(kGap), y, half, flags[i + 1].second);
                y += Scaled(kRow);
                continue;
            }
            *flags[i].first = Check(x, y, CheckWidth(flags[i].second) <= half ? half : 2 * half + Scaled(kGap),
                                    flags[i].second);
            y += Scaled(kRow);
            if (i + 1 < flags.size()) {
                *flags[i + 1].first = Check(x, y, 2 * half + Scaled(kGap), flags[i + 1].second);
                y += Scaled(kRow);
            }
        }
        flags.clear();
    };
    for (Field& f : fields_) {
        if (f.setting->group != group) continue;
        const std::string caption = T(f.setting->caption);
        if (f.setting->kind == SettingKind::Flag || f.setting->tick) {
            flags.emplace_back(&f.check, caption);
            continue;
        }
        place_flags();
        Label(x, y, c.caption - Scaled(kGap), caption);
        const int control_x = x + c.caption;
        if (f.setting->kind == SettingKind::Choice) {
            f.list = Place(new TComboBox(this), control_x, y, c.control - Scaled(kGap), Scaled(kFieldHeight), "");
            std::vector<std::string> items;
            for (const char* choice : f.setting->choices) items.push_back(native_text(choice));
            f.list->SetItems(items);
            f.list->OnChange = [this](TObject*) { FieldChanged(); };
        } else if (f.setting->kind == SettingKind::HotKey) {
            f.hotkey = Place(new THotKey(this), control_x, y, c.control - Scaled(kGap), Scaled(kFieldHeight), "");
            f.hotkey->OnChange = [this](TObject*) { FieldChanged(); };
        } else {
            f.edit = Edit(control_x, y, c.control - Scaled(kGap), "");
        }
        if (std::string(f.setting->key) != "secret")
            Label(control_x + c.control, y, c.rule - Scaled(kGap), rule_text(*f.setting, language_));
        y += Scaled(kRow);
    }
    for (TCheckBox** box : extra) flags.emplace_back(box, std::string());
    place_flags();
    return y + Scaled(kGroupBottom);
}

TSettingsForm::TSettingsForm(TComponent* AOwner, std::string ini_path, Language language)
    : TForm(AOwner), ini_path_(std::move(ini_path)), language_(language) {
    SetConstraints(100, 50);
    SetCaption(user_text(TextId::SettingsTitle, language_));
    OnCloseQuery = [this](TObject*, bool& can_close) {
        if (OnTestAbandoned) OnTestAbandoned();
        can_close = true;
    };
    OnKeyPress = [this](TObject* s, char& k) { FormKeyPress(s, k); };

    // Laid out for the screen the main window stands on, in the font the main window's own
    // controls have there.
    auto* owner = dynamic_cast<TWinControl*>(AOwner);
    dpi_ = desktop().WindowDpi(owner && owner->HandleAllocated() ? owner->Handle() : 0);
    if (dpi_ <= 0) dpi_ = 96;
    font_.Height = Scaled(TFont{}.Height);

    new_file_ = settings_file_missing(ini_path_);
    ProfileFile ini(ini_path_);
    for (const Setting& setting : settings_table())
        if (setting.group != SettingGroup::None)
            fields_.push_back(Field{&setting, section_of(setting, language_), field_value(ini, setting, language_)});
    // A file without asterisk_port gives the port that tls says: the window shows that one.
    std::string port_value;
    if (FieldOf("tls")->original == "1" && !ini.Find("Zorvek", "asterisk_port", port_value))
        FieldOf("asterisk_port")->original = std::to_string(default_manager_port(true));
    for (int i = 0; i < 3; ++i) {
        profiles_[i].section = "TEL" + std::to_string(i + 1);
        for (int k = 0; k < kProfileColumns; ++k)
            profiles_[i].original[k] = ini.ReadString(profiles_[i].section, kProfileColumn[k].key, "");
    }

    const int inner = Scaled(kInner), gap = Scaled(kGap), row = Scaled(kRow), margin = Scaled(kMargin);
    const std::string start_caption = user_text(TextId::StartWithDesktop, language_);

    // Two columns on each page, as wide on both: on the left the PBX with its test, or the
    // window; on the right the own phones and the dialling rules, or the log and the calls.
    const Columns left_columns = Measured({SettingGroup::Pbx, SettingGroup::Window});
    int left_width = left_columns.Width() + 2 * inner;
    for (const Field& f : fields_)
        if (f.setting->group == SettingGroup::Window && f.setting->kind == SettingKind::Flag)
            left_width = std::max(left_width, 2 * (CheckWidth(T(f.setting->caption)) + inner) + gap);
        else if (f.setting->tick)  // a row of its own
            left_width = std::max(left_width, CheckWidth(T(f.setting->caption)) + 2 * inner);
    left_width = std::max(left_width, 2 * (CheckWidth(start_caption) + inner) + gap);

    const Columns right_columns = Measured({SettingGroup::Dialling, SettingGroup::Log, SettingGroup::Calls});
    int right_width = right_columns.Width() + 2 * inner;
    for (const Field& f : fields_)
        if (f.setting->group == SettingGroup::Log && f.setting->kind == SettingKind::Flag)
            right_width = std::max(right_width, 2 * (CheckWidth(T(f.setting->caption)) + inner) + gap);
    const int section_width = Measure("TEL3") + Scaled(kSlack + kGap);
    const int minimum[kProfileColumns] = {Scaled(70), Scaled(50), Scaled(90), Scaled(90)};
    int widths[kProfileColumns];
    int table_width = section_width;
    for (int k = 0; k < kProfileColumns; ++k) {
        widths[k] = std::max(minimum[k], Measure(T(kProfileColumn[k].head)) + Scaled(kSlack + 4));
        table_width += widths[k];
    }
    right_width = std::max({right_width, table_width + 2 * inner, Measure(T(kProfilesHelp)) + Scaled(kSlack) + 2 * inner});
    widths[kExtraLinesColumn] += right_width - 2 * inner - table_width;  // the rest of the row

    const int a = margin, b = margin + left_width + margin;
    const int client_width = b + right_width + margin;
    // The pages stand under the strip of their tabs, which is made last so that it comes last
    // when Tab goes round.
    const int pages_top = margin + Scaled(kTabStrip) + gap;

    // ---- the connection: the PBX, and the test of what stands in its fields
    building_page_ = kConnectionPage;
    int y = pages_top;
    int rows_end = Rows(SettingGroup::Pbx, a, y, left_width, left_columns) - Scaled(kGroupBottom);
    Secret = FieldOf("secret")->edit;
    Secret->SetPasswordChar('*');
    RevealButton = Button(Secret->Left() + left_columns.control, Secret->Top() - 1, T(kShow), RevealWidth());
    RevealButton->OnClick = [this](TObject* s) { RevealClick(s); };
    TestButton = Button(a + inner, rows_end + Scaled(4), T(kTestConnection));
    TestButton->OnClick = [this](TObject* s) { TestClick(s); };
    // Under it: what the PBX's admin pastes into manager.conf for this desk.
    CopyPbxConfigButton = Button(a + inner, TestButton->Top() + row + Scaled(4), T(kCopyPbxConfig));
    CopyPbxConfigButton->OnClick = [this](TObject* s) { CopyPbxConfigClick(s); };
    const int result_left =
        std::max(TestButton->Left() + TestButton->Width(), CopyPbxConfigButton->Left() + CopyPbxConfigButton->Width()) + gap;
    TestResult = Label(result_left, rows_end + Scaled(4), a + left_width - inner - result_left, "");
    TestResult->SetHeight(Scaled(kTextLines));
    int group_end = std::max(rows_end + Scaled(4) + Scaled(kTextLines),
                             CopyPbxConfigButton->Top() + CopyPbxConfigButton->Height()) + Scaled(kGroupBottom);
    Group(a, y, left_width, group_end - y, group_caption(SettingGroup::Pbx, language_));
    int pages_end = group_end;

    // The own phones: one row per profile section.
    y = pages_top;
    int x = b + inner + section_width;
    for (int k = 0; k < kProfileColumns; ++k) {
        Label(x, y + Scaled(kGroupTop) - Scaled(3), widths[k] - Scaled(4), T(kProfileColumn[k].head));
        x += widths[k];
    }
    for (int i = 0; i < 3; ++i) {
        const int row_y = y + Scaled(kGroupTop) + (i + 1) * row;
        Label(b + inner, row_y, section_width - gap, profiles_[i].section);
        x = b + inner + section_width;
        for (int k = 0; k < kProfileColumns; ++k) {
            profiles_[i].edits[k] = Edit(x, row_y, widths[k] - Scaled(4), profiles_[i].original[k]);
            x += widths[k];
        }
    }
    TLabel* phones_rule = Label(b + inner, y + Scaled(kGroupTop) + 4 * row, right_width - 2 * inner, T(kProfilesHelp));
    group_end = phones_rule->Top() - Scaled(3) + row + Scaled(kGroupBottom);
    Group(b, y, right_width, group_end - y, T(kProfilesCaption));

    // The dialling rules.
    y = group_end + margin;
    group_end = Rows(SettingGroup::Dialling, b, y, right_width, right_columns);
    Group(b, y, right_width, group_end - y, group_caption(SettingGroup::Dialling, language_));
    pages_end = std::max(pages_end, group_end);

    // ---- the program: the window, and whether the desktop starts the program
    building_page_ = kProgramPage;
    y = pages_top;
    group_end = Rows(SettingGroup::Window, a, y, left_width, left_columns, {&StartWithDesktop});
    Group(a, y, left_width, group_end - y, group_caption(SettingGroup::Window, language_));
    StartWithDesktop->SetCaption(start_caption);
    starts_with_desktop_ = desktop().StartsWithDesktop();
    StartWithDesktop->SetChecked(starts_with_desktop_);
    pages_end = std::max(pages_end, group_end);

    // The log.
    y = pages_top;
    group_end = Rows(SettingGroup::Log, b, y, right_width, right_columns);
    Group(b, y, right_width, group_end - y, group_caption(SettingGroup::Log, language_));

    // The calls that come in.
    y = group_end + margin;
    group_end = Rows(SettingGroup::Calls, b, y, right_width, right_columns);
    Group(b, y, right_width, group_end - y, group_caption(SettingGroup::Calls, language_));
    pages_end = std::max(pages_end, group_end);

    // ---- under the pages, whichever shows: the two ways out at the right, and beside them
    // what keeps the values from being saved, as the user types.
    building_page_ = -1;
    const int button_width = std::max({Scaled(kMinButton), Measure(T(kSave)) + Scaled(kButtonRoom),
                                       Measure(T(kCancel)) + Scaled(kButtonRoom)});
    const int buttons_y = pages_end + margin;
    SaveButton = Button(client_width - margin - 2 * button_width - gap, buttons_y, T(kSave), button_width);
    SaveButton->OnClick = [this](TObject* s) { SaveClick(s); };
    CancelButton = Button(client_width - margin - button_width, buttons_y, T(kCancel), button_width);
    CancelButton->OnClick = [this](TObject* s) { CancelClick(s); };
    ProblemsLabel = Label(a, buttons_y - Scaled(3), SaveButton->Left() - gap - a, "");
    ProblemsLabel->SetHeight(Scaled(kTextLines));
    ProblemsLabel->SetFont([this] {
        TFont f = font_;
        f.Color = clRed;
        return f;
    }());
    const int client_height = std::max(ProblemsLabel->Top() + ProblemsLabel->Height(), buttons_y + row) + margin;

    Pages = Place(new TTabControl(this), margin, margin, client_width - 2 * margin, Scaled(kTabStrip), "");
    Pages->SetTabs({T(kConnectionTab), T(kProgramTab)});
    Pages->OnChange = [this](TObject*) { ShowPage(Pages->TabIndex()); };

    // The fields' values once every control stands, so that no change runs half-built.
    for (Field& f : fields_) {
        const std::string value = StartValue(f);
        if (f.check) f.check->SetChecked(value == (f.setting->tick ? f.setting->choices[1] : "1"));
        if (f.edit) f.edit->SetText(value);
        if (f.hotkey) f.hotkey->SetCaption(value);
        if (f.list) {
            const auto& items = f.list->Items();
            f.list->SetItemIndex(static_cast<int>(std::find(items.begin(), items.end(), value) - items.begin()));
        }
    }
    // Ticking tls moves a port that stands at the one default to the other, so that the window
    // shows, and Save writes, the port the program will use.
    FieldOf("tls")->check->OnClick = [this](TObject*) {
        const bool tls = FieldOf("tls")->check->Checked();
        TEdit* port = FieldOf("asterisk_port")->edit;
        if (port->Text() == std::to_string(default_manager_port(!tls))) port->SetText(std::to_string(default_manager_port(tls)));
        FieldChanged();
    };
    // Tab goes through the controls in the order they were made: down the left column of the
    // page that shows, then its right one, then Save, Cancel and the strip of tabs; the hidden
    // page's controls are passed over.
    int order = 0;
    for (TControl* c : Controls())
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->SetTabOrder(order++);
    ShowPage(kConnectionPage);

    // The file's secret, or none where the keychain keeps it; the program hands that one over
    // once the keychain has answered (ShowStoredSecret).
    secret_before_ = SecretAfterSave();
    secret_before_.keychain = FieldOf("secret_store")->original == "keychain" && FieldOf("secret")->original.empty();

    SetBounds(40, 40, 0, 0);
    SetClientWidth(client_width);
    SetClientHeight(client_height);
    ShowProblems();
}

std::string TSettingsForm::NewFileValue(const Setting& setting) const {
    if (setting.text == &s_cfg::secret_store && !keychain().Exists()) return std::string();
    return new_file_value(setting, language_);
}

std::string TSettingsForm::StartValue(const Field& f) const {
    const std::string fresh = NewFileValue(*f.setting);
    return new_file_ && !fresh.empty() ? fresh : f.original;
}

int TSettingsForm::PageOf(const TControl& control) const {
    for (int page = 0; page < kPages; ++page)
        for (const TControl* c : page_controls_[page])
            if (c == &control) return page;
    return -1;
}

// A control of the page that goes keeps no focus: Win32 would leave it in a hidden field that
// still takes the keys, Qt would hand it on down the tab order to wherever that ends. It goes
// to the first control of the page that comes; where the user had put it on a control under
// the pages or on the strip, it stays.
void TSettingsForm::ShowPage(int page) {
    TWinControl* focused = TWinControl::FindControl(desktop().FocusedWindow());
    const bool move_focus = focused && (focused == this || PageOf(*focused) >= 0);
    for (int p = 0; p < kPages; ++p)
        for (TControl* c : page_controls_[p]) c->SetVisible(p == page);
    Pages->SetTabIndex(page);
    if (!move_focus || !Visible()) return;
    for (TControl* c : page_controls_[page]) {
        auto* w = dynamic_cast<TWinControl*>(c);
        if (w && !dynamic_cast<TLabel*>(w) && !dynamic_cast<TGroupBox*>(w) && w->Enabled()) {
            w->SetFocus();
            return;
        }
    }
}

TSettingsForm::Field* TSettingsForm::FieldOf(const std::string& key) {
    for (Field& f : fields_)
        if (f.setting->key == key) return &f;
    return nullptr;
}

// Only a changed value is checked against what the file's reader makes of it: an unchanged one is
// not written, and it is what the reader made of the file already.
std::string TSettingsForm::ProblemOf(const Field& f) {
    const std::string value = f.Value();
    ValueProblem problem = field_problem(*f.setting, value);
    if (!problem && value != f.original) problem = written_value_problem(value);
    if (!problem) return std::string();
    // A refused number is echoed; the secret, typed into the wrong field, must not be.
    const std::string secret = FieldOf("secret")->Value();
    if (std::string(f.setting->key) != "secret" && !secret.empty()) problem.value = hide_secret(problem.value, secret);
    // The window's words for the field and the file's key, so either finds it.
    return T(f.setting->caption) + " (" + f.setting->key + "): " + problem_text(problem, language_, f.setting);
}

std::vector<std::string> TSettingsForm::Problems() {
    std::vector<std::string> out;
    for (Refusal& r : Refusals()) out.push_back(std::move(r.text));
    return out;
}

std::vector<TSettingsForm::Refusal> TSettingsForm::Refusals() {
    std::vector<Refusal> out;
    for (const Field& f : fields_) {
        std::string problem = ProblemOf(f);
        if (!problem.empty()) out.push_back({problem, f.Control() ? PageOf(*f.Control()) : -1});
    }
    for (const ProfileRow& p : profiles_) {
        const std::string label = p.edits[kLabelColumn]->Text(), number = p.edits[kNumberColumn]->Text(),
                          channel = p.edits[kChannelColumn]->Text();
        if (label.empty() && number.empty() && channel.empty() && p.edits[kExtraLinesColumn]->Text().empty()) continue;
        // A line break here would write a line of its own into the section: another channel,
        // or a whole other section.
        for (int k = 0; k < kProfileColumns; ++k) {
            if (p.edits[k]->Text() == p.original[k]) continue;
            const ValueProblem problem = written_value_problem(p.edits[k]->Text());
            if (problem)
                out.push_back({p.section + " " + T(kProfileColumn[k].head) + " (" + kProfileColumn[k].key +
                                   "): " + problem_text(problem, language_),
                               PageOf(*p.edits[k])});
        }
        const ProfileProblem problem = profile_problem(label, number, channel);
        if (problem != ProfileProblem::None)
            out.push_back({profile_problem_text(p.section, problem, language_), PageOf(*p.edits[kLabelColumn])});
    }
    return out;
}

std::vector<ProfileValue> TSettingsForm::Changes() {
    std::vector<ProfileValue> out;
    // The file's secret is empty where the keychain keeps it.
    const SecretMove secret = secret_move(secret_before_, SecretAfterSave());
    // A file Save creates gets its own values even where the user kept what a file without
    // them reads as: the language, above all, would otherwise read as german.
    for (const Field& f : fields_) {
        const std::string value = f.edit && f.edit == Secret ? secret.file_value : f.Value();
        if (value != f.original || (new_file_ && !NewFileValue(*f.setting).empty()))
            out.push_back({f.section, f.setting->key, value});
    }
    for (const ProfileRow& p : profiles_)
        for (int k = 0; k < kProfileColumns; ++k)
            if (p.edits[k]->Text() != p.original[k]) out.push_back({p.section, kProfileColumn[k].key, p.edits[k]->Text()});
    return out;
}

// Whatever the test found was found for the values before this change.
void TSettingsForm::FieldChanged() {
    if (TestResult && TestButton->Enabled()) TestResult->SetCaption("");
    ShowProblems();
}

void TSettingsForm::ShowProblems() {
    if (!ProblemsLabel) return;
    std::vector<std::string> problems = Problems();
    std::string text;
    for (size_t i = 0; i < problems.size() && i < 2; ++i) text += (i ? "\n" : "") + problems[i];
    if (problems.size() > 2) text += T(kAndMore);
    ProblemsLabel->SetCaption(text);
}

void TSettingsForm::SaveClick(TObject*) {
    const std::vector<Refusal> refusals = Refusals();
    if (!refusals.empty()) {
        // The page of the first value named, so that the user sees the field to mend.
        if (refusals.front().page >= 0 && refusals.front().page != Pages->TabIndex()) ShowPage(refusals.front().page);
        std::string text = T(kCannotSave);
        for (const Refusal& r : refusals) text += "\n" + r.text;
        throw Exception(text + "\n" + T(kNothingWritten) + ini_path_ + ".");
    }
    // The desktop's entry first: refused, it leaves the file unwritten too, and the window as it is.
    const bool start = StartWithDesktop->Checked();
    if (start != starts_with_desktop_) {
        if (!desktop().SetStartWithDesktop(start))
            throw Exception(user_text(TextId::CannotChangeStartWithDesktop, language_, {desktop().StartWithDesktopPlace()}));
        starts_with_desktop_ = start;
    }
    // The keychain before the file: the owner of saving writes the file only once the keychain
    // has kept the secret, and until then the file is as it was, the secret in it.
    SettingsSave save;
    save.ini_path = ini_path_;
    save.before = secret_before_;
    save.after = SecretAfterSave();
    save.move = secret_move(save.before, save.after);
    save.changes = Changes();
    try {
        if (OnSave) {
            if (OnSave(save) == StoredSecret::SaveStep::Waiting) {
                waiting_for_keychain_ = true;
                TestResult->SetCaption(user_text(TextId::KeychainSaveWaiting, language_, {ini_path_}));
                return;
            }
        } else {
            if (save.move.store) throw Exception(user_text(TextId::KeychainStoreRefused, language_, {ini_path_}));
            write_setting_values(ini_path_, save.changes);
        }
    } catch (const EIniFileException&) {
        // The file is as it was, and the window keeps the user's values for another try.
        throw EIniFileException(settings_not_written_text(ini_path_, language_));
    }
    SaveWritten(save);
}

// The values written become the window's own: a value the user changed since that Save stays a
// change.
void TSettingsForm::SaveWritten(const SettingsSave& save) {
    SaveNotWritten();
    secret_before_ = save.after;
    for (const ProfileValue& v : save.changes) {
        for (Field& f : fields_)
            if (f.section == v.section && v.key == f.setting->key) f.original = v.value;
        for (ProfileRow& p : profiles_)
            for (int k = 0; k < kProfileColumns; ++k)
                if (p.section == v.section && v.key == kProfileColumn[k].key) p.original[k] = v.value;
    }
    new_file_ = false;
    SetVisible(false);
    if (OnSaved) OnSaved(secret_before_);
}

void TSettingsForm::SaveNotWritten() {
    if (waiting_for_keychain_ && TestButton->Enabled()) TestResult->SetCaption("");
    waiting_for_keychain_ = false;
}

void TSettingsForm::CancelClick(TObject*) {
    if (OnTestAbandoned) OnTestAbandoned();
    SetVisible(false);
}

SecretPlace TSettingsForm::SecretAfterSave() {
    SecretPlace place;
    place.keychain = FieldOf("secret_store")->Value() == "keychain";
    std::int32_t port = 0;  // a port Save would refuse names no entry that is ever written
    parse_int32(FieldOf("asterisk_port")->Value(), port);
    std::string user = FieldOf("user")->Value();
    if (user.empty()) user = default_of(*FieldOf("user")->setting, language_);
    place.entry = secret_entry(FieldOf("asterisk_host")->Value(), port, user);
    place.secret = Secret ? Secret->Text() : std::string();
    return place;
}

void TSettingsForm::ShowStoredSecret(const KeychainEntry& entry, const std::string& secret) {
    if (!secret_before_.keychain || secret_before_.entry != entry || Secret->Text() != secret_before_.secret) return;
    secret_before_.secret = secret;
    Secret->SetText(secret);
}

void TSettingsForm::FormKeyPress(TObject*, char& Key) {
    if (Key == '\x1b') {
        Key = 0;
        CancelClick(this);
    } else if (Key == '\r') {
        Key = 0;
        if (Problems().empty()) SaveClick(this);
    }
}

void TSettingsForm::RevealClick(TObject*) {
    const bool masked = Secret->PasswordChar() != 0;
    Secret->SetPasswordChar(masked ? 0 : '*');
    RevealButton->SetCaption(masked ? T(kHide) : T(kShow));
}

// The test sends what Save would write, or nothing: a line break in the user or the secret would
// be a manager action of its own.
void TSettingsForm::TestClick(TObject*) {
    for (const char* key : {"asterisk_host", "asterisk_port", "user", "secret", "auth"}) {
        std::string problem = ProblemOf(*FieldOf(key));
        if (!problem.empty()) {
            TestResult->SetCaption(problem);
            return;
        }
    }
    if (OnTestConnection) OnTestConnection(*this);
}

// The user is the account's section in manager.conf: one the PBX cannot read is refused here,
// with the reason, and nothing is copied.
void TSettingsForm::CopyPbxConfigClick(TObject*) {
    const std::string problem = ProblemOf(*FieldOf("user"));
    if (!problem.empty()) {
        TestResult->SetCaption(problem);
        return;
    }
    if (OnCopyPbxConfig) TestResult->SetCaption(OnCopyPbxConfig(*this) ? T(kPbxConfigCopied) : T(kPbxConfigNotCopied));
}

// A disabled button loses the focus, and a desktop hands it to the next control (Qt to the
// language list, or to a field with its text selected, where typing would overwrite it); the
// user who pressed the button gets it back on the button.
void TSettingsForm::TestStarted() {
    test_had_focus_ = TestButton->Focused();
    TestButton->SetEnabled(false);
    focus_during_test_ = desktop().FocusedWindow();
    TestResult->SetCaption(T(kTesting));
}

void TSettingsForm::TestEnded(const std::string& text) {
    TestButton->SetEnabled(true);
    TestResult->SetCaption(text);
    if (test_had_focus_ && desktop().FocusedWindow() == focus_during_test_ && Visible()) TestButton->SetFocus();
    test_had_focus_ = false;
}
