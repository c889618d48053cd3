#include "app/settings_form.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "common/text.h"
#include "platform/application.h"
#include "settings/settings.h"
#include "settings/write_settings.h"

namespace {

// Pixel figures of the window; it is laid out once, for 96 DPI.
constexpr int kRow = 24;         // one row of a group
constexpr int kCaptionWidth = 120;
constexpr int kControlWidth = 140;
constexpr int kRuleWidth = 160;
constexpr int kGroupWidth = kCaptionWidth + kControlWidth + kRuleWidth + 24;
constexpr int kColumnGap = 8;

struct Words {
    const char* english;
    const char* german;
};

// What the user reads beside each key; the key itself follows in brackets, so that the file
// and the window speak of the same thing.
const std::map<std::string, Words>& captions() {
    static const std::map<std::string, Words> map{
        {"asterisk_host", {"Address", "Adresse"}},
        {"asterisk_port", {"Port", "Port"}},
        {"user", {"User", "Benutzer"}},
        {"secret", {"Secret", "Passwort"}},
        {"context", {"Context", "Kontext"}},
        {"language", {"Language", "Sprache"}},
        {"horizontal_layout", {"One row", "Eine Zeile"}},
        {"stay_on_top", {"Stay on top", "Immer im Vordergrund"}},
        {"visible_on_start", {"Visible at start", "Beim Start sichtbar"}},
        {"save_settings", {"Save window position", "Fensterposition speichern"}},
        {"showhide", {"Show/hide label", "Text Zeigen/Verbergen"}},
        {"dial", {"Dial label", "Text W\xC3\xA4hlen"}},
        {"exit", {"Exit label", "Text Beenden"}},
        {"settings", {"Settings label", "Text Einstellungen"}},
        {"debug", {"Write the log", "Protokoll schreiben"}},
        {"logfile", {"Log file", "Protokolldatei"}},
        {"international_prefix", {"International prefix", "Internationale Vorwahl"}},
        {"country_code", {"Own country code", "Eigene Landesvorwahl"}},
        {"national_prefix", {"National prefix", "Nationale Vorwahl"}},
        {"outside_line", {"Outside line", "Amtsholung"}},
        {"internal_length", {"Internal length", "Interne L\xC3\xA4nge"}},
        {"number_pick", {"Copied text gives", "Kopierter Text ergibt"}},
        {"link_action", {"A link's number", "Nummer aus Link"}},
    };
    return map;
}

// The profile columns' heads, in the order of kProfileKeys.
const Words* profile_heads() {
    static const Words heads[4] = {{"Label", "Beschriftung"}, {"Extension", "Nebenstelle"}, {"Channel", "Kanal"},
                                   {"Extra lines", "Zusatzzeilen"}};
    return heads;
}

}  // namespace

const char* const TSettingsForm::kProfileKeys[4] = {"tel_buttonlabel", "tel_nr", "tel_from", "xtra_lines"};

std::string TSettingsForm::Field::Value() const {
    if (check) return check->Checked() ? "1" : "0";
    return edit ? edit->Text() : std::string();
}

std::string TSettingsForm::T(const char* english, const char* german) const {
    return native_text(German() ? german : english);
}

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

int TSettingsForm::Rows(const std::vector<const char*>& keys, int left, int top) {
    int y = top;
    for (const char* key : keys) {
        Field* f = FieldOf(key);
        if (!f) continue;
        const Words& c = captions().at(key);
        const std::string caption = T(c.english, c.german);
        if (f->rule.kind == FieldKind::Flag) {
            f->check = new TCheckBox(this);
            f->check->SetParent(this);
            f->check->SetBounds(left, y, kCaptionWidth + kControlWidth, kRow - 3);
            f->check->SetCaption(caption);
            f->check->SetChecked(StartValue(*f) == "1");
        } else {
            Label(left, y, kCaptionWidth, caption);
            f->edit = Edit(left + kCaptionWidth, y, kControlWidth, StartValue(*f));
        }
        Label(left + kCaptionWidth + kControlWidth + 6, y, kRuleWidth, field_rule(f->rule, language_));
        y += kRow;
    }
    return y;
}

TSettingsForm::TSettingsForm(TComponent* AOwner, std::string ini_path, std::string language)
    : TForm(AOwner), ini_path_(std::move(ini_path)), language_(std::move(language)) {
    SetConstraints(100, 50);
    SetCaption("Telquorin settings");
    OnCloseQuery = [](TObject*, bool& can_close) { can_close = true; };

    std::error_code ec;
    new_file_ = std::filesystem::status(ini_path_, ec).type() == std::filesystem::file_type::not_found;
    ProfileFile ini(ini_path_);
    for (const SettingField& rule : settings_fields(language_)) fields_.push_back(Field{rule, field_value(ini, rule)});
    for (int i = 0; i < 3; ++i) {
        profiles_[i].section = "TEL" + std::to_string(i + 1);
        for (int k = 0; k < 4; ++k) profiles_[i].original[k] = ini.ReadString(profiles_[i].section, kProfileKeys[k], "");
    }

    const int a = 8, b = a + kGroupWidth + kColumnGap;  // the two columns
    const int inner = 12;                                // a row's indent inside its group

    // The PBX, and the test of what stands in its fields.
    int y = 8;
    int rows_end = Rows({"asterisk_host", "asterisk_port", "user", "secret", "context"}, a + inner, y + 20);
    Secret = FieldOf("secret")->edit;
    Secret->SetPasswordChar('*');
    Secret->SetWidth(kControlWidth - 64);
    RevealButton = Button(Secret->Left() + kControlWidth - 60, Secret->Top() - 1, 60, T("Show", "Zeigen"));
    RevealButton->OnClick = [this](TObject* s) { RevealClick(s); };
    TestButton = Button(a + inner, rows_end + 4, kCaptionWidth - 10, T("Test connection", "Verbindung testen"));
    TestButton->OnClick = [this](TObject* s) { TestClick(s); };
    TestResult = Label(a + inner + kCaptionWidth, rows_end + 1, kControlWidth + kRuleWidth, "");
    TestResult->SetHeight(2 * kRow + 4);
    int pbx_end = rows_end + 2 * kRow + 16;
    Group(a, y, kGroupWidth, pbx_end - y, T("PBX", "Telefonanlage"));

    // The window and its labels.
    y = pbx_end + 8;
    rows_end = Rows({"language", "horizontal_layout", "stay_on_top", "visible_on_start", "save_settings", "showhide",
                     "dial", "exit", "settings"},
                    a + inner, y + 20);
    Group(a, y, kGroupWidth, rows_end + 6 - y, T("Window", "Fenster"));
    const int left_end = rows_end + 6;

    // The own phones: one row per profile section.
    y = 8;
    const int widths[4] = {80, 60, 110, 120};
    const Words* heads = profile_heads();
    int x = b + inner + 40;
    for (int k = 0; k < 4; ++k) {
        Label(x, y + 18, widths[k], T(heads[k].english, heads[k].german));
        x += widths[k] + 4;
    }
    for (int i = 0; i < 3; ++i) {
        const int row_y = y + 20 + (i + 1) * kRow;
        Label(b + inner, row_y, 40, profiles_[i].section);
        x = b + inner + 40;
        for (int k = 0; k < 4; ++k) {
            profiles_[i].edits[k] = Edit(x, row_y, widths[k], profiles_[i].original[k]);
            x += widths[k] + 4;
        }
    }
    TLabel* phones_rule = Label(b + inner, y + 20 + 4 * kRow, kGroupWidth - 2 * inner,
                                T("Label and channel needed; extension: a positive number.",
                                  "Beschriftung und Kanal n\xC3\xB6tig; Nebenstelle: positive Zahl."));
    y = phones_rule->Top() + kRow;
    Group(b, 8, kGroupWidth, y - 8, T("Own phones", "Eigene Telefone"));

    // The log.
    y += 8;
    rows_end = Rows({"debug", "logfile"}, b + inner, y + 20);
    Group(b, y, kGroupWidth, rows_end + 6 - y, T("Log", "Protokoll"));

    // The dialling rules.
    y = rows_end + 14;
    rows_end = Rows({"international_prefix", "country_code", "national_prefix", "outside_line", "internal_length",
                     "number_pick", "link_action"},
                    b + inner, y + 20);
    Group(b, y, kGroupWidth, rows_end + 6 - y, T("Dialling", "W\xC3\xA4hlen"));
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
    SaveButton = Button(a + 2 * kGroupWidth + kColumnGap - 180, y, 86, T("Save", "Speichern"));
    SaveButton->OnClick = [this](TObject* s) { SaveClick(s); };
    CancelButton = Button(a + 2 * kGroupWidth + kColumnGap - 86, y, 86, T("Cancel", "Abbrechen"));
    CancelButton->OnClick = [this](TObject* s) { CancelClick(s); };

    SetBounds(40, 40, 0, 0);
    SetClientWidth(2 * kGroupWidth + kColumnGap + 16);
    SetClientHeight(y + 2 * kRow + 8);
    ShowProblems();
}

std::string TSettingsForm::StartValue(const Field& f) const {
    return new_file_ && !f.rule.new_file_value.empty() ? f.rule.new_file_value : f.original;
}

TSettingsForm::Field* TSettingsForm::FieldOf(const std::string& key) {
    for (Field& f : fields_)
        if (f.rule.key == key) return &f;
    return nullptr;
}

// Only a changed value is checked against what the file's reader makes of it: an unchanged one is
// not written, and it is what the reader made of the file already.
std::string TSettingsForm::ProblemOf(const Field& f) {
    const std::string value = f.Value();
    std::string problem = field_problem(f.rule, value, language_);
    if (problem.empty() && value != f.original) problem = written_value_problem(value, language_);
    if (problem.empty()) return problem;
    // A refused number is echoed; the secret, typed into the wrong field, must not be.
    const std::string secret = FieldOf("secret")->Value();
    if (f.rule.key != "secret" && !secret.empty() && value.find(secret) != std::string::npos)
        problem = field_problem(f.rule, hide_secret(value, secret), language_);
    // The window's words for the field and the file's key, so either finds it.
    const Words& c = captions().at(f.rule.key);
    return T(c.english, c.german) + " (" + f.rule.key + "): " + problem;
}

std::vector<std::string> TSettingsForm::Problems() {
    std::vector<std::string> out;
    for (const Field& f : fields_) {
        std::string problem = ProblemOf(f);
        if (!problem.empty()) out.push_back(problem);
    }
    for (const ProfileRow& p : profiles_) {
        const std::string label = p.edits[0]->Text(), number = p.edits[1]->Text(), channel = p.edits[2]->Text();
        if (label.empty() && number.empty() && channel.empty() && p.edits[3]->Text().empty()) continue;
        // A line break here would write a line of its own into the section: another channel,
        // or a whole other section.
        for (int k = 0; k < 4; ++k) {
            if (p.edits[k]->Text() == p.original[k]) continue;
            std::string problem = written_value_problem(p.edits[k]->Text(), language_);
            if (!problem.empty())
                out.push_back(p.section + " " + T(profile_heads()[k].english, profile_heads()[k].german) + " (" +
                              kProfileKeys[k] + "): " + problem);
        }
        std::string problem = profile_problem(label, number, channel);
        if (!problem.empty()) out.push_back(profile_problem_text(p.section, problem, language_));
    }
    return out;
}

std::vector<ProfileValue> TSettingsForm::Changes() {
    std::vector<ProfileValue> out;
    for (const Field& f : fields_)
        if (f.Value() != f.original) out.push_back({f.rule.section, f.rule.key, f.Value()});
    for (const ProfileRow& p : profiles_)
        for (int k = 0; k < 4; ++k)
            if (p.edits[k]->Text() != p.original[k]) out.push_back({p.section, kProfileKeys[k], p.edits[k]->Text()});
    return out;
}

void TSettingsForm::ShowProblems() {
    std::vector<std::string> problems = Problems();
    std::string text;
    for (size_t i = 0; i < problems.size() && i < 2; ++i) text += (i ? "\n" : "") + problems[i];
    if (problems.size() > 2) text += T(" (and more)", " (und mehr)");
    ProblemsLabel->SetCaption(text);
}

void TSettingsForm::SaveClick(TObject*) {
    std::vector<std::string> problems = Problems();
    if (!problems.empty()) {
        std::string text = T("These values cannot be saved:", "Diese Werte lassen sich nicht speichern:");
        for (const std::string& p : problems) text += "\n" + p;
        throw Exception(text + "\n" + T("Nothing was written to ", "Nichts wurde geschrieben in ") + ini_path_ + ".");
    }
    try {
        write_setting_values(ini_path_, Changes());
    } catch (const EIniFileException& e) {
        // The file is as it was, and the window keeps the user's values for another try.
        throw EIniFileException(e.Message + "\n" +
                                T("Check that the file is not read-only and that its folder may be written to; "
                                  "the window keeps your values.",
                                  "Bitte pr\xC3\xBC" "fen, ob die Datei schreibgesch\xC3\xBCtzt ist und ob ihr Ordner "
                                  "beschrieben werden darf; das Fenster beh\xC3\xA4lt Ihre Werte."));
    }
    for (Field& f : fields_) f.original = f.Value();
    for (ProfileRow& p : profiles_)
        for (int k = 0; k < 4; ++k) p.original[k] = p.edits[k]->Text();
    SetVisible(false);
    if (OnSaved) OnSaved();
}

void TSettingsForm::CancelClick(TObject*) { SetVisible(false); }

void TSettingsForm::RevealClick(TObject*) {
    const bool masked = Secret->PasswordChar() != 0;
    Secret->SetPasswordChar(masked ? 0 : '*');
    RevealButton->SetCaption(masked ? T("Hide", "Verbergen") : T("Show", "Zeigen"));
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
    TestResult->SetCaption(T("Testing\xE2\x80\xA6", "Teste\xE2\x80\xA6"));
}

void TSettingsForm::TestEnded(const std::string& text) {
    TestButton->SetEnabled(true);
    TestResult->SetCaption(text);
}
