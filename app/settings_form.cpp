#include "app/settings_form.h"

#include <algorithm>

#include "common/text.h"
#include "platform/application.h"
#include "settings/write_settings.h"
#include "texts/catalogue.h"

namespace {

// Pixel figures of the window; it is laid out once, for 96 DPI.
constexpr int kRow = 24;         // one row of a group
constexpr int kCaptionWidth = 120;
constexpr int kControlWidth = 140;
constexpr int kRuleWidth = 160;
constexpr int kGroupWidth = kCaptionWidth + kControlWidth + kRuleWidth + 24;
constexpr int kColumnGap = 8;

// The window's own words; those of each key stand in the settings table.
constexpr Bilingual kShow{"Show", "Zeigen"};
constexpr Bilingual kHide{"Hide", "Verbergen"};
constexpr Bilingual kTestConnection{"Test connection", "Verbindung testen"};
constexpr Bilingual kTesting{"Testing\xE2\x80\xA6", "Teste\xE2\x80\xA6"};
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

std::string TSettingsForm::Field::Value() const {
    if (check) return check->Checked() ? "1" : "0";
    if (hotkey) return hotkey->Caption();
    return edit ? edit->Text() : std::string();
}

std::string TSettingsForm::T(const Bilingual& text) const { return native_text(text.In(language_)); }

TGroupBox* TSettingsForm::Group(int left, int top, int width, int height, const std::string& caption) {
    auto* g = new TGroupBox(this);
    g->SetParent(this);
    g->SetBounds(left, top, width, height);
    g->SetCaption(caption);
    return g;
}

TLabel* TSettingsForm::Label(int left, int top, int width, const std::string& caption) {
    auto* l = new TLabel(this);
    l->SetParent(this);
    l->SetBounds(left, top + 3, width, kRow - 6);
    l->SetCaption(caption);
    return l;
}

TEdit* TSettingsForm::Edit(int left, int top, int width, const std::string& text) {
    auto* e = new TEdit(this);
    e->SetParent(this);
    e->SetBounds(left, top, width, kRow - 3);
    e->SetText(text);
    e->OnChange = [this](TObject*) { ShowProblems(); };
    return e;
}

TButton* TSettingsForm::Button(int left, int top, int width, const std::string& caption) {
    auto* b = new TButton(this);
    b->SetParent(this);
    b->SetBounds(left, top, width, kRow);
    b->SetCaption(caption);
    return b;
}

int TSettingsForm::Rows(SettingGroup group, int left, int top) {
    int y = top;
    for (Field& field : fields_) {
        Field* f = &field;
        if (f->setting->group != group) continue;
        const std::string caption = T(f->setting->caption);
        if (f->setting->kind == SettingKind::Flag) {
            f->check = new TCheckBox(this);
            f->check->SetParent(this);
            f->check->SetBounds(left, y, kCaptionWidth + kControlWidth, kRow - 3);
            f->check->SetCaption(caption);
            f->check->SetChecked(StartValue(*f) == "1");
        } else if (f->setting->kind == SettingKind::HotKey) {
            Label(left, y, kCaptionWidth, caption);
            f->hotkey = new THotKey(this);
            f->hotkey->SetParent(this);
            f->hotkey->SetBounds(left + kCaptionWidth, y, kControlWidth, kRow - 3);
            f->hotkey->SetCaption(StartValue(*f));
            f->hotkey->OnChange = [this](TObject*) { ShowProblems(); };
        } else {
            Label(left, y, kCaptionWidth, caption);
            f->edit = Edit(left + kCaptionWidth, y, kControlWidth, StartValue(*f));
        }
        Label(left + kCaptionWidth + kControlWidth + 6, y, kRuleWidth, rule_text(*f->setting, language_));
        y += kRow;
    }
    return y;
}

TSettingsForm::TSettingsForm(TComponent* AOwner, std::string ini_path, Language language)
    : TForm(AOwner), ini_path_(std::move(ini_path)), language_(language) {
    SetConstraints(100, 50);
    SetCaption(user_text(TextId::SettingsTitle, language_));
    OnCloseQuery = [](TObject*, bool& can_close) { can_close = true; };

    new_file_ = settings_file_missing(ini_path_);
    ProfileFile ini(ini_path_);
    for (const Setting& setting : settings_table())
        if (setting.group != SettingGroup::None)
            fields_.push_back(Field{&setting, section_of(setting, language_), field_value(ini, setting, language_)});
    for (int i = 0; i < 3; ++i) {
        profiles_[i].section = "TEL" + std::to_string(i + 1);
        for (int k = 0; k < kProfileColumns; ++k)
            profiles_[i].original[k] = ini.ReadString(profiles_[i].section, kProfileColumn[k].key, "");
    }

    const int a = 8, b = a + kGroupWidth + kColumnGap;  // the two columns
    const int inner = 12;                                // a row's indent inside its group

    // The PBX, and the test of what stands in its fields.
    int y = 8;
    int rows_end = Rows(SettingGroup::Pbx, a + inner, y + 20);
    Secret = FieldOf("secret")->edit;
    Secret->SetPasswordChar('*');
    Secret->SetWidth(kControlWidth - 64);
    RevealButton = Button(Secret->Left() + kControlWidth - 60, Secret->Top() - 1, 60, T(kShow));
    RevealButton->OnClick = [this](TObject* s) { RevealClick(s); };
    TestButton = Button(a + inner, rows_end + 4, kCaptionWidth - 10, T(kTestConnection));
    TestButton->OnClick = [this](TObject* s) { TestClick(s); };
    TestResult = Label(a + inner + kCaptionWidth, rows_end + 1, kControlWidth + kRuleWidth, "");
    TestResult->SetHeight(2 * kRow + 4);
    int pbx_end = rows_end + 2 * kRow + 16;
    Group(a, y, kGroupWidth, pbx_end - y, group_caption(SettingGroup::Pbx, language_));

    // The window and its labels.
    y = pbx_end + 8;
    rows_end = Rows(SettingGroup::Window, a + inner, y + 20);
    Group(a, y, kGroupWidth, rows_end + 6 - y, group_caption(SettingGroup::Window, language_));
    const int left_end = rows_end + 6;

    // The own phones: one row per profile section.
    y = 8;
    const int widths[kProfileColumns] = {80, 60, 110, 120};
    int x = b + inner + 40;
    for (int k = 0; k < kProfileColumns; ++k) {
        Label(x, y + 18, widths[k], T(kProfileColumn[k].head));
        x += widths[k] + 4;
    }
    for (int i = 0; i < 3; ++i) {
        const int row_y = y + 20 + (i + 1) * kRow;
        Label(b + inner, row_y, 40, profiles_[i].section);
        x = b + inner + 40;
        for (int k = 0; k < kProfileColumns; ++k) {
            profiles_[i].edits[k] = Edit(x, row_y, widths[k], profiles_[i].original[k]);
            x += widths[k] + 4;
        }
    }
    TLabel* phones_rule = Label(b + inner, y + 20 + 4 * kRow, kGroupWidth - 2 * inner, T(kProfilesHelp));
    y = phones_rule->Top() + kRow;
    Group(b, 8, kGroupWidth, y - 8, T(kProfilesCaption));

    // The log.
    y += 8;
    rows_end = Rows(SettingGroup::Log, b + inner, y + 20);
    Group(b, y, kGroupWidth, rows_end + 6 - y, group_caption(SettingGroup::Log, language_));

    // The dialling rules.
    y = rows_end + 14;
    rows_end = Rows(SettingGroup::Dialling, b + inner, y + 20);
    Group(b, y, kGroupWidth, rows_end + 6 - y, group_caption(SettingGroup::Dialling, language_));
    const int right_end = rows_end + 6;

    // What keeps the values from being saved, as the user types, and the two ways out.
    y = std::max(left_end, right_end) + 8;
    ProblemsLabel = Label(a, y, 2 * kGroupWidth - 190, "");
    ProblemsLabel->SetHeight(2 * kRow);
    ProblemsLabel->SetFont([] {
        TFont f;
        f.Color = clRed;
        return f;
    }());
    SaveButton = Button(a + 2 * kGroupWidth + kColumnGap - 180, y, 86, T(kSave));
    SaveButton->OnClick = [this](TObject* s) { SaveClick(s); };
    CancelButton = Button(a + 2 * kGroupWidth + kColumnGap - 86, y, 86, T(kCancel));
    CancelButton->OnClick = [this](TObject* s) { CancelClick(s); };

    SetBounds(40, 40, 0, 0);
    SetClientWidth(2 * kGroupWidth + kColumnGap + 16);
    SetClientHeight(y + 2 * kRow + 8);
    ShowProblems();
}

std::string TSettingsForm::StartValue(const Field& f) const {
    const std::string fresh = new_file_value(*f.setting, language_);
    return new_file_ && !fresh.empty() ? fresh : f.original;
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
    for (const Field& f : fields_) {
        std::string problem = ProblemOf(f);
        if (!problem.empty()) out.push_back(problem);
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
                out.push_back(p.section + " " + T(kProfileColumn[k].head) + " (" + kProfileColumn[k].key +
                              "): " + problem_text(problem, language_));
        }
        const ProfileProblem problem = profile_problem(label, number, channel);
        if (problem != ProfileProblem::None) out.push_back(profile_problem_text(p.section, problem, language_));
    }
    return out;
}

std::vector<ProfileValue> TSettingsForm::Changes() {
    std::vector<ProfileValue> out;
    // A file Save creates gets its own values even where the user kept what a file without
    // them reads as: the language, above all, would otherwise read as german.
    for (const Field& f : fields_)
        if (f.Value() != f.original || (new_file_ && !new_file_value(*f.setting, language_).empty()))
            out.push_back({f.section, f.setting->key, f.Value()});
    for (const ProfileRow& p : profiles_)
        for (int k = 0; k < kProfileColumns; ++k)
            if (p.edits[k]->Text() != p.original[k]) out.push_back({p.section, kProfileColumn[k].key, p.edits[k]->Text()});
    return out;
}

void TSettingsForm::ShowProblems() {
    std::vector<std::string> problems = Problems();
    std::string text;
    for (size_t i = 0; i < problems.size() && i < 2; ++i) text += (i ? "\n" : "") + problems[i];
    if (problems.size() > 2) text += T(kAndMore);
    ProblemsLabel->SetCaption(text);
}

void TSettingsForm::SaveClick(TObject*) {
    std::vector<std::string> problems = Problems();
    if (!problems.empty()) {
        std::string text = T(kCannotSave);
        for (const std::string& p : problems) text += "\n" + p;
        throw Exception(text + "\n" + T(kNothingWritten) + ini_path_ + ".");
    }
    try {
        write_setting_values(ini_path_, Changes());
    } catch (const EIniFileException&) {
        // The file is as it was, and the window keeps the user's values for another try.
        throw EIniFileException(user_text(TextId::CannotWriteSettings, language_, {ini_path_}) + "\n" + T(kCheckTheFile));
    }
    for (Field& f : fields_) f.original = f.Value();
    for (ProfileRow& p : profiles_)
        for (int k = 0; k < kProfileColumns; ++k) p.original[k] = p.edits[k]->Text();
    new_file_ = false;
    SetVisible(false);
    if (OnSaved) OnSaved();
}

void TSettingsForm::CancelClick(TObject*) { SetVisible(false); }

void TSettingsForm::RevealClick(TObject*) {
    const bool masked = Secret->PasswordChar() != 0;
    Secret->SetPasswordChar(masked ? 0 : '*');
    RevealButton->SetCaption(masked ? T(kHide) : T(kShow));
}

// The test sends what Save would write, or nothing: a line break in the user or the secret would
// be a manager action of its own.
void TSettingsForm::TestClick(TObject*) {
    for (const char* key : {"asterisk_host", "asterisk_port", "user", "secret"}) {
        std::string problem = ProblemOf(*FieldOf(key));
        if (!problem.empty()) {
            TestResult->SetCaption(problem);
            return;
        }
    }
    if (OnTestConnection) OnTestConnection(*this);
}

void TSettingsForm::TestStarted() {
    TestButton->SetEnabled(false);
    TestResult->SetCaption(T(kTesting));
}

void TSettingsForm::TestEnded(const std::string& text) {
    TestButton->SetEnabled(true);
    TestResult->SetCaption(text);
}
