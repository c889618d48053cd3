// The Qt desktop on Qt's offscreen platform: the promises every desktop keeps
// (desktop_contract.h), and what only this one does. The real program on a real X display is tested end to end by
// tests/e2e.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QTreeWidget>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/settings_form.h"
#include "desktop_contract.h"
#include "platform/dialog_controls.h"
#include "platform/application.h"
#include "platform/dialog_controls.h"
#include "platform/number_socket.h"
#include "platform/qt/portal_shortcuts.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_text.h"

namespace {

// Messages that reach a form's window procedure, in order.
struct MessageLog {
    std::vector<TMessage> messages;
    TWndMethod old;
    void Hook(TForm& f) {
        old = f.WindowProc;
        f.WindowProc = TWndMethod::Of<MessageLog, &MessageLog::Record>(this);
    }
    void Record(TMessage& m) {
        messages.push_back(m);
        if (old) old(m);
    }
    int Count(unsigned msg) const {
        int n = 0;
        for (const TMessage& m : messages) n += m.Msg == msg;
        return n;
    }
};

// What an error box showed, read while it is open; then it is closed with OK.
struct ErrorBoxSeen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    int count = 0;
    // Closes the next box with `answer` (OK where it is 0).
    void WatchNext(QMessageBox::StandardButton answer = QMessageBox::NoButton) {
        QTimer::singleShot(0, [this, answer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                format = box->textFormat();
                buttons = box->standardButtons();
                default_button = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
                ++count;
                if (answer == QMessageBox::NoButton)
                    box->accept();
                else
                    box->button(answer)->click();
            }
        });
    }
};

class QtDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        install_qt_desktop(std::make_unique<QtDesktop>("/home/u/.local/share/telquorin/telquorin"));
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        form = new TForm(app.get());
        form->SetConstraints(100, 50);
    }
    void TearDown() override {
        QGuiApplication::clipboard()->clear();
        app.reset();
        install_qt_desktop(nullptr);
    }
    QtDesktop& d() { return qt_desktop(); }
    QWidget* widget(TWinControl& c) { return d().WidgetFor(c.Handle()); }
    template <class T>
    T* child(TWinControl& parent) {
        auto* c = new T(&parent);
        c->SetParent(&parent);
        return c;
    }
    // Lets queued window-system events (geometry changes, clipboard notices) arrive.
    static void settle() { QTest::qWait(20); }

    NotifyIconData icon_record(unsigned flags) {
        NotifyIconData nid;
        nid.cbSize = 488;
        nid.hWnd = form->Handle();
        nid.uID = 1;
        nid.uFlags = flags;
        nid.uCallbackMessage = WM_APP + 123;
        nid.hIcon = d().ApplicationIcon();
        std::snprintf(nid.szTip, sizeof nid.szTip, "Telquorin");
        return nid;
    }

    std::unique_ptr<TApplication> app;
    TForm* form = nullptr;
};

TEST_F(QtDesktopTest, FormWindowTakesTheFormsMinimumSize) {
    EXPECT_EQ(widget(*form)->minimumSize(), QSize(100, 50));
}

TEST_F(QtDesktopTest, FormHintIsItsToolTipOnlyWhileHintsAreOn) {
    form->SetHint("Copy a number, then dial");
    QWidget* w = widget(*form);
    EXPECT_EQ(w->toolTip(), "");
    form->SetShowHint(true);
    EXPECT_EQ(w->toolTip(), "Copy a number, then dial");
    form->SetShowHint(false);
    EXPECT_EQ(w->toolTip(), "");
}

TEST_F(QtDesktopTest, ControlsAreButtonsAndLineEditsInTheFormsWindow) {
    auto* edit = child<TEdit>(*form);
    auto* button = child<TButton>(*form);
    EXPECT_EQ(widget(*edit)->parentWidget(), widget(*form));
    EXPECT_NE(qobject_cast<QLineEdit*>(widget(*edit)), nullptr);
    EXPECT_NE(qobject_cast<QPushButton*>(widget(*button)), nullptr);
}

TEST_F(QtDesktopTest, TypingLeavesTheCaretAfterTheKeys) {
    auto* edit = child<TEdit>(*form);
    edit->SetBounds(96, 0, 200, 20);
    form->SetVisible(true);
    auto* line = qobject_cast<QLineEdit*>(widget(*edit));
    QTest::keyClicks(line, "12a");
    EXPECT_EQ(edit->Text(), "12a");
    EXPECT_EQ(line->cursorPosition(), 3);
}

TEST_F(QtDesktopTest, ADropDownListIsAComboBoxThatReportsOnlyTheUsersChoice) {
    auto* list = child<TComboBox>(*form);
    list->SetBounds(0, 0, 120, 21);
    list->SetItems({"german", "english"});
    list->SetItemIndex(1);
    int changes = 0;
    list->OnChange = [&](TObject*) { ++changes; };
    auto* combo = qobject_cast<QComboBox*>(widget(*list));
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), "english");
    list->SetItemIndex(0);
    EXPECT_EQ(combo->currentText(), "german");
    EXPECT_EQ(changes, 0);
    form->SetVisible(true);
    QTest::keyClick(combo, Qt::Key_Down);  // the user picks the next item with the list closed
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(list->Text(), "english");
    EXPECT_EQ(changes, 1);
}

// Enter and Escape that no control took reach the form once, as in a dialog box: Enter in a field
// goes to the field first, Enter on a button presses the button.
TEST_F(QtDesktopTest, EnterAndEscapeReachTheFormWhereNoControlTookThem) {
    auto* edit = child<TEdit>(*form);
    auto* box = child<TCheckBox>(*form);
    auto* button = child<TButton>(*form);
    std::string keys;
    form->OnKeyPress = [&](TObject*, char& k) { keys += k == '\r' ? "Enter " : k == '\x1b' ? "Escape " : "? "; };
    int field_keys = 0, clicks = 0;
    edit->OnKeyPress = [&](TObject*, char&) { ++field_keys; };
    button->OnClick = [&](TObject*) { ++clicks; };
    form->SetVisible(true);
    auto press = [&](TWinControl& at, Qt::Key key) {
        at.SetFocus();
        QTest::keyClick(widget(at), key);
    };
    press(*edit, Qt::Key_Return);
    press(*edit, Qt::Key_Escape);
    press(*box, Qt::Key_Return);
    press(*button, Qt::Key_Return);
    EXPECT_EQ(keys, "Enter Escape Enter ");
    EXPECT_EQ(field_keys, 1);
    EXPECT_EQ(clicks, 1);
}

// The settings window as Qt draws it: every caption whole in its control, in either language;
// its pages, picked with the mouse or the keys.
class QtSettingsWindow : public QtDesktopTest, public ::testing::WithParamInterface<Language> {
protected:
    TSettingsForm& Open(Language language) {
        write(ini_path, "[Zorvek]\nasterisk_host=10.0.0.5\n");
        auto* w = new TSettingsForm(form, ini_path, language);  // the form frees it
        w->SetVisible(true);
        return *w;
    }
    static void write(const std::string& path, const std::string& bytes) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    QTemporaryDir dir;
    std::string ini_path = (dir.path() + "/telquorin.INI").toStdString();
};

TEST_P(QtSettingsWindow, EveryCaptionIsWholeAsQtDrawsIt) {
    TSettingsForm& w = Open(GetParam());
    int checked = 0;
    for (TControl* c : w.Controls()) {
        auto* control = dynamic_cast<TWinControl*>(c);
        QWidget* q = control ? widget(*control) : nullptr;
        if (!q) continue;
        const int frame = 2 * q->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, q);
        if (auto* label = qobject_cast<QLabel*>(q)) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << label->text().toStdString();
        } else if (auto* box = qobject_cast<QCheckBox*>(q)) {
            EXPECT_LE(box->sizeHint().width(), box->width()) << box->text().toStdString();
        } else if (auto* button = qobject_cast<QPushButton*>(q)) {
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + frame, button->width())
                << button->text().toStdString();
        } else if (auto* combo = qobject_cast<QComboBox*>(q)) {
            EXPECT_LE(combo->sizeHint().width(), combo->width()) << combo->currentText().toStdString();
        } else if (auto* tabs = qobject_cast<QTabBar*>(q)) {
            // Every tab whole, none cut off at the bottom.
            EXPECT_LE(tabs->sizeHint().width(), tabs->width());
            EXPECT_LE(tabs->sizeHint().height(), tabs->height());
        } else {
            continue;
        }
        ++checked;
    }
    EXPECT_GT(checked, 40);
    // Qt scales the whole window with the screen: at 150 per cent on a 1280 x 800 screen it
    // fits with a title bar of up to 30 pixels.
    EXPECT_LE(w.Width() * 3 / 2, 1280);
    EXPECT_LE(w.Height() * 3 / 2 + 30, 800);
}

INSTANTIATE_TEST_SUITE_P(Languages, QtSettingsWindow, ::testing::Values(Language::English, Language::German),
                         [](const auto& row) { return std::string(row.param == Language::German ? "german" : "english"); });

// Disabled while a test runs, the button loses the focus to the next control (the language
// list); at the end the focus is back on the button, so typing changes no field.
TEST_F(QtSettingsWindow, AfterATestTheFocusIsBackOnItsButton) {
    TSettingsForm& w = Open(Language::English);
    QWidget* window = widget(w);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    w.OnTestConnection = [](TSettingsForm& f) { f.TestStarted(); };
    auto* button = qobject_cast<QPushButton*>(widget(*w.TestButton));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_NE(QApplication::focusWidget(), button);
    w.TestEnded("found");
    EXPECT_EQ(QApplication::focusWidget(), button);
}

// Ctrl+Tab and Ctrl+Shift+Tab go to the other page wherever the focus is, the key field among
// them, which takes every other combination for its own; the focus goes to the first control of
// the page that comes.
TEST_F(QtSettingsWindow, CtrlTabStepsThroughThePages) {
    TSettingsForm& w = Open(Language::English);
    QWidget* window = widget(w);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* tabs = qobject_cast<QTabBar*>(widget(*w.Pages));
    ASSERT_NE(tabs, nullptr);
    THotKey& key_field = *w.FieldOf("hotkey")->hotkey;
    const std::string combination = key_field.Caption();
    key_field.SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), TSettingsForm::kProgramPage);
    EXPECT_TRUE(widget(*w.StartWithDesktop)->isVisible());
    EXPECT_FALSE(widget(key_field)->isVisible());
    EXPECT_EQ(key_field.Caption(), combination);
    EXPECT_EQ(QApplication::focusWidget(), widget(*w.FieldOf("language")->list));
    // X11 reports Shift+Tab as Backtab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs->currentIndex(), TSettingsForm::kConnectionPage);
    EXPECT_TRUE(widget(key_field)->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), widget(*w.FieldOf("asterisk_host")->edit));
}

// Ticked and saved, an XDG autostart entry names this executable; unticked and saved, it is gone.
TEST_F(QtSettingsWindow, StartWithTheDesktopIsAnXdgAutostartEntry) {
    const QByteArray config_home = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    const QString entry = dir.path() + "/config/autostart/telquorin.desktop";
    EXPECT_EQ(d().StartWithDesktopPlace(), entry.toStdString());
    for (bool tick : {true, false}) {
        TSettingsForm& w = Open(Language::English);
        auto* tabs = qobject_cast<QTabBar*>(widget(*w.Pages));
        ASSERT_NE(tabs, nullptr);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(TSettingsForm::kProgramPage).center());
        auto* box = qobject_cast<QCheckBox*>(widget(*w.StartWithDesktop));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isVisible());
        EXPECT_EQ(box->isChecked(), !tick);
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::mouseClick(qobject_cast<QPushButton*>(widget(*w.SaveButton)), Qt::LeftButton);
        EXPECT_FALSE(w.Visible());
        EXPECT_EQ(QFile::exists(entry), tick);
        EXPECT_EQ(d().StartsWithDesktop(), tick);
        if (tick) {
            QFile f(entry);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll().contains("\nExec=\"/home/u/.local/share/telquorin/telquorin\"\n"));
        }
    }
    if (config_home.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", config_home);
}

// The key field takes the combination pressed in it, as the settings file writes it; a modifier
// alone is no combination yet, and Backspace clears the field.
TEST_F(QtDesktopTest, KeyFieldTakesTheCombinationPressedInIt) {
    auto* field = child<THotKey>(*form);
    field->SetBounds(0, 0, 140, 20);
    field->SetCaption("Ctrl+Alt+D");
    int changes = 0;
    field->OnChange = [&](TObject*) { ++changes; };
    form->SetVisible(true);
    auto* line = qobject_cast<QLineEdit*>(widget(*field));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "Ctrl+Alt+D");
    QTest::keyClick(line, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(changes, 0);
    QTest::keyClick(line, Qt::Key_F9, Qt::ShiftModifier | Qt::MetaModifier);
    EXPECT_EQ(field->Caption(), "Shift+Win+F9");
    QTest::keyClick(line, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(field->Caption(), "Ctrl+Alt+K");
    EXPECT_EQ(line->text(), "Ctrl+Alt+K");
    QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_EQ(field->Caption(), "");
    EXPECT_EQ(changes, 3);
}

TEST(PortalTrigger, NamesTheKeyInThePortalsShortcutFormat) {
    const struct {
        HotKey key;
        const char* trigger;
    } rows[] = {
        {{MOD_CONTROL | MOD_ALT, 'D'}, "CTRL+ALT+d"},
        {{MOD_SHIFT | MOD_WIN, 0x78}, "SHIFT+LOGO+F9"},
        {{MOD_CONTROL, 0x21}, "CTRL+Page_Up"},
        {{MOD_ALT, '7'}, "ALT+7"},
    };
    for (const auto& row : rows) EXPECT_EQ(PortalShortcuts::Trigger(row.key), row.trigger);
}

// A manager's message comes off the network: markup in it must show as the text it is, not as
// headings and links.
// A field's bytes that are no UTF-8 (a settings file from Windows, in its code page) show as
// that code page's letters, and what the user makes of them comes back in the same bytes where
// they were not touched; what was typed is in the code page too while it fits.
struct EditBytesRow {
    const char* name;
    std::string bytes;     // the field's text as the program set it
    std::string typed;     // UTF-8, added at the end by the user
    std::string shown;     // UTF-8 of what the field shows afterwards
    std::string returned;  // the field's bytes afterwards
};
void PrintTo(const EditBytesRow& r, std::ostream* os) { *os << r.name; }

class QtEditBytes : public QtDesktopTest, public ::testing::WithParamInterface<EditBytesRow> {};

TEST_P(QtEditBytes, RoundTripWhereTheUserDidNotChangeThem) {
    const EditBytesRow& row = GetParam();
    auto* edit = child<TEdit>(*form);
    edit->SetText(row.bytes);
    auto* line = qobject_cast<QLineEdit*>(widget(*edit));
    ASSERT_NE(line, nullptr);
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    line->end(false);
    line->insert(QString::fromUtf8(row.typed.data(), static_cast<qsizetype>(row.typed.size())));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(edit->Text(), row.returned);
    EXPECT_EQ(line->text().toUtf8().toStdString(), row.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QtEditBytes,
    ::testing::ValuesIn(std::vector<EditBytesRow>{
        {"latin_letter_kept", "Caf\xE9", "s", "Caf\xC3\xA9s", "Caf\xE9s"},
        {"euro_of_the_code_page_kept", "5 \x80", "!", "5 \xE2\x82\xAC!", "5 \x80!"},
        {"undefined_byte_kept", "a\x81", "b", "a\xC2\x81" "b", "a\x81" "b"},
        {"typed_letter_in_the_code_page", "M\xFCller", "\xC3\xA4", "M\xC3\xBCller\xC3\xA4", "M\xFCller\xE4"},
        {"typed_dash_in_the_code_page", "Caf\xE9", "\xE2\x80\x94", "Caf\xC3\xA9\xE2\x80\x94", "Caf\xE9\x97"},
        // Beyond the code page the whole text turns UTF-8: the letters keep their meaning.
        {"typed_beyond_the_code_page", "Caf\xE9", "\xE2\x86\x92", "Caf\xC3\xA9\xE2\x86\x92",
         "Caf\xC3\xA9\xE2\x86\x92"},
        {"utf8_stays_utf8", "Caf\xC3\xA9", "\xC3\xBC", "Caf\xC3\xA9\xC3\xBC", "Caf\xC3\xA9\xC3\xBC"},
    }));

// A notice that goes to the desktop's notification service is its body there, which the service
// may read as markup: a caller named "<a href=...>Your bank</a>" would be a link. The body
// shows the text as written; Qt's own balloon gets the text untouched, being plain text.
struct NotificationBodyRow {
    const char* name;
    std::string text;  // UTF-8
    std::string body;  // UTF-8
};
void PrintTo(const NotificationBodyRow& r, std::ostream* os) { *os << r.name; }
class NotificationBody : public ::testing::TestWithParam<NotificationBodyRow> {};

TEST_P(NotificationBody, ShowsTheTextAsWritten) {
    EXPECT_EQ(notification_body(QString::fromStdString(GetParam().text)).toStdString(), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NotificationBody,
    ::testing::ValuesIn(std::vector<NotificationBodyRow>{
        {"plain", "Call from Alice, 0301234567", "Call from Alice, 0301234567"},
        {"bold", "Call from <b>Bank</b>", "Call from &lt;b&gt;Bank&lt;/b&gt;"},
        {"link", "<a href=\"https://evil.example\">Your bank</a>",
         "&lt;a href=\"https://evil.example\"&gt;Your bank&lt;/a&gt;"},
        {"ampersand", "Smith & Sons", "Smith &amp; Sons"},
        {"entity_stays_as_written", "&lt;b&gt;", "&amp;lt;b&amp;gt;"},
        {"quotes_and_umlauts_untouched", "J\xC3\xBCrgen 'O\"Neil'", "J\xC3\xBCrgen 'O\"Neil'"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(QtDesktopTest, BoxesShowTheirTextAsPlainText) {
    ErrorBoxSeen seen;
    seen.WatchNext();
    d().ShowErrorBox("Telquorin", "<h1>Update</h1><a href='http://example.invalid'>click</a>");
    EXPECT_EQ(seen.format, Qt::PlainText);
    for (auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        seen.WatchNext(answer);
        d().AskYesNo("Telquorin", "Unable to write to x\n\nQuit without saving the settings?");
        EXPECT_EQ(seen.format, Qt::PlainText);
    }
    EXPECT_EQ(seen.count, 3);
}

// Enter answers a question with its default button: No where the caller asks for it.
TEST_F(QtDesktopTest, QuestionsTakeTheDefaultButtonTheyAreAskedWith) {
    ErrorBoxSeen seen;
    for (bool yes_is_default : {true, false}) {
        seen.WatchNext(QMessageBox::No);
        d().AskYesNo("Telquorin", "Trust this certificate?", yes_is_default);
        EXPECT_EQ(seen.default_button, yes_is_default ? QMessageBox::Yes : QMessageBox::No);
    }
    EXPECT_EQ(seen.count, 2);
}

// Qt's offscreen windows have a frame, as a window manager gives one: the form's rectangle is
// the outer one, and the frame's arrival made the client area smaller, which is a resize.
TEST_F(QtDesktopTest, FrameArrivingIsAResizeOfTheClientArea) {
    form->SetBounds(10, 10, 300, 80);
    int resizes = 0;
    form->OnResize = [&](TObject*) { ++resizes; };
    form->SetVisible(true);
    settle();
    EXPECT_EQ(widget(*form)->frameGeometry(), QRect(10, 10, 300, 80));
    EXPECT_EQ(resizes, 1);
}

// The frame becomes known only once the window is shown in it. The outer rectangle stays what
// the program asked for, so the client area shrinks by the frame, and the controls must be laid
// out again for it: here one button kept 2 pixels before the client's right edge, as the
// arrangement keeps the last profile button.
TEST_F(QtDesktopTest, FrameArrivingLaysTheControlsOutAgainForTheClientArea) {
    auto* last = child<TButton>(*form);
    last->SetBounds(0, 2, 40, 20);
    form->OnResize = [&](TObject*) { last->SetLeft(form->ClientWidth() - 2 - last->Width()); };
    form->SetBounds(10, 10, 300, 80);
    EXPECT_EQ(last->Left(), 258);  // no frame yet: the client area is the whole rectangle
    form->SetVisible(true);
    settle();
    QWidget* w = widget(*form);
    ASSERT_NE(w->frameGeometry(), w->geometry()) << "the window has no frame to arrive";
    EXPECT_EQ(w->frameGeometry(), QRect(10, 10, 300, 80));
    EXPECT_EQ(form->ClientWidth(), w->width());
    EXPECT_EQ(widget(*last)->geometry().right() + 1, w->width() - 2);
}

// Qt's offscreen platform has no notification area, like a bare X display or a stock GNOME
// session: a hidden window could never be brought back there.
TEST_F(QtDesktopTest, WithoutNotificationAreaTheWindowShowsAtStartAndStays) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_FALSE(d().ShellNotifyIcon(NIM_ADD, icon_record(NIF_MESSAGE)));
    form->SetVisible(false);
    bool shown_in_loop = false;
    QTimer::singleShot(0, [&] {
        shown_in_loop = widget(*form)->isVisible();
        QCoreApplication::exit(0);
    });
    d().RunMessageLoop();
    EXPECT_TRUE(shown_in_loop);
    EXPECT_TRUE(form->Visible());
    form->SetVisible(false);  // the show/hide button
    EXPECT_TRUE(widget(*form)->isVisible());

    // A form without an icon is hidden as asked.
    auto* other = new TForm(app.get());
    other->SetVisible(true);
    other->SetVisible(false);
    EXPECT_FALSE(widget(*other)->isVisible());
}

// The picture is the one of packaging/telquorin.svg, built into the program at the sizes panels
// ask for, so no size is a blurred scaling of another; the window shows the same picture.
TEST_F(QtDesktopTest, IconIsTheSvgPictureAtPanelSizes) {
    d().ShellNotifyIcon(NIM_ADD, icon_record(NIF_MESSAGE));
    d().ShellNotifyIcon(NIM_MODIFY, icon_record(NIF_ICON));
    QSystemTrayIcon* tray = d().TrayIconFor(form->Handle(), 1);
    ASSERT_NE(tray, nullptr);
    QIcon icon = tray->icon();
    QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 22, 24, 32, 48, 64})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size << " x " << size << " pixels";
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), icon.cacheKey());

    // At 64 pixels, one pixel per unit of the SVG's 64 x 64 view box.
    QImage image = icon.pixmap(64).toImage();
    ASSERT_EQ(image.size(), QSize(64, 64));
    const QRgb blue = qRgb(0x1f, 0x6f, 0xb2), white = qRgb(0xff, 0xff, 0xff);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);  // outside the rounded square
    EXPECT_EQ(image.pixel(32, 58), blue);     // the square below the telephone
    EXPECT_EQ(image.pixel(32, 16), white);    // the handset's arc
    EXPECT_EQ(image.pixel(24, 50), white);    // the body
    EXPECT_EQ(image.pixel(32, 45), blue);     // the dial in the body
}

TEST_F(QtDesktopTest, IconShowsTheProgramsPictureAndTakesAFullTip) {
    d().ShellNotifyIcon(NIM_ADD, icon_record(NIF_MESSAGE));
    d().ShellNotifyIcon(NIM_MODIFY, icon_record(NIF_ICON));
    QSystemTrayIcon* icon = d().TrayIconFor(form->Handle(), 1);
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->icon().isNull());
    // A tip that fills all 128 bytes without an end mark is read no further.
    NotifyIconData full = icon_record(NIF_TIP);
    std::fill(std::begin(full.szTip), std::end(full.szTip), 'x');
    d().ShellNotifyIcon(NIM_MODIFY, full);
    EXPECT_EQ(icon->toolTip().size(), 128);
    EXPECT_FALSE(d().ShellNotifyIcon(NIM_ADD, icon_record(NIF_MESSAGE)));  // already there
}

struct ActivationRow {
    const char* name;
    QSystemTrayIcon::ActivationReason reason;
    std::intptr_t mouse;
};
void PrintTo(const ActivationRow& r, std::ostream* os) { *os << r.name; }

class TrayActivation : public QtDesktopTest, public ::testing::WithParamInterface<ActivationRow> {};

TEST_P(TrayActivation, ReachesTheWindowProcedureAsTheCallbackMessage) {
    MessageLog log;
    log.Hook(*form);
    d().ShellNotifyIcon(NIM_ADD, icon_record(NIF_MESSAGE));
    d().ShellNotifyIcon(NIM_MODIFY, icon_record(NIF_ICON));
    emit d().TrayIconFor(form->Handle(), 1)->activated(GetParam().reason);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].Msg, WM_APP + 123);
    EXPECT_EQ(log.messages[0].WParam, 1u);
    EXPECT_EQ(log.messages[0].LParam, GetParam().mouse);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, TrayActivation,
    ::testing::ValuesIn(std::vector<ActivationRow>{
        {"double_click_is_the_left_double_click", QSystemTrayIcon::DoubleClick, WM_LBUTTONDBLCLK},
        {"single_click_is_no_double_click", QSystemTrayIcon::Trigger, WM_LBUTTONDOWN},
        {"context_request_is_the_right_button_press", QSystemTrayIcon::Context, WM_RBUTTONDOWN},
        {"middle_click", QSystemTrayIcon::MiddleClick, WM_MBUTTONDOWN},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// A click on the notice comes as Windows' shell tells it: the callback message with
// NIN_BALLOONUSERCLICK, so that the program's own tray logic decides what it opens.
TEST_F(QtDesktopTest, AClickOnTheNoticeReachesTheWindowProcedureAsTheCallbackMessage) {
    MessageLog log;
    log.Hook(*form);
    d().ShellNotifyIcon(NIM_ADD, icon_record(NIF_MESSAGE));
    d().ShellNotifyIcon(NIM_MODIFY, icon_record(NIF_ICON));
    emit d().TrayIconFor(form->Handle(), 1)->messageClicked();
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].Msg, WM_APP + 123);
    EXPECT_EQ(log.messages[0].WParam, 1u);
    EXPECT_EQ(log.messages[0].LParam, static_cast<std::intptr_t>(NIN_BALLOONUSERCLICK));
}

TEST_F(QtDesktopTest, TrayHostThatDrawsMenusGetsTheFormsMenuItems) {
    auto* menu = new TPopupMenu(form);
    std::vector<std::string> chosen;
    for (const char* caption : {"ShowHide", "Dial", "Exit"}) {
        auto* item = new TMenuItem(menu);
        item->SetCaption(caption);
        item->OnClick = [&chosen, caption](TObject*) { chosen.push_back(caption); };
        menu->Items.push_back(item);
    }
    d().ShellNotifyIcon(NIM_ADD, icon_record(NIF_MESSAGE));
    QMenu* host = d().HostMenuFor(form->Handle(), 1);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(d().TrayIconFor(form->Handle(), 1)->contextMenu(), host);
    emit host->aboutToShow();
    ASSERT_EQ(host->actions().size(), 3);
    EXPECT_EQ(host->actions()[0]->text(), "ShowHide");
    EXPECT_EQ(host->actions()[2]->text(), "Exit");
    host->actions()[2]->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"Exit"}));
}

// X11 has no viewer chain: nobody comes before us, and the registration's one notice comes
// during the call, as on Windows.
TEST_F(QtDesktopTest, ClipboardViewerIsAloneAndTheSelectionIsNoChange) {
    MessageLog log;
    log.Hook(*form);
    QGuiApplication::clipboard()->setText("before");
    settle();
    EXPECT_EQ(d().SetClipboardViewer(form->Handle()), 0u);
    EXPECT_EQ(log.Count(WM_DRAWCLIPBOARD), 1);
    // The X11 primary selection (any selected text) is no clipboard change.
    QGuiApplication::clipboard()->setText("555", QClipboard::Selection);
    settle();
    EXPECT_EQ(log.Count(WM_DRAWCLIPBOARD), 1);
    EXPECT_TRUE(d().ChangeClipboardChain(form->Handle(), 0));
}

// Reads the clipboard the way the program does.
std::string read_text(QtDesktop& d) {
    if (!d.IsClipboardFormatAvailable(CF_TEXT) && !d.IsClipboardFormatAvailable(CF_OEMTEXT))
        return "<none>";
    if (!d.OpenClipboard(0)) return "<busy>";
    ClipboardHandle h = d.GetClipboardData(CF_TEXT);
    const char* p = d.GlobalLock(h);
    std::string text = p ? p : "<null>";
    d.GlobalUnlock(h);
    d.CloseClipboard();
    return text;
}

TEST_F(QtDesktopTest, ClipboardTextIsReadAsBytes) {
    QClipboard* cb = QGuiApplication::clipboard();
    cb->setText("Tel. +49 (30) 1234-567");
    EXPECT_EQ(read_text(d()), "Tel. +49 (30) 1234-567");
    cb->setText(QString::fromUtf8("Stra\xC3\x9F" "e 12"));
    EXPECT_EQ(read_text(d()), "Stra\xC3\x9F" "e 12");
    // Bytes after an embedded NUL are not part of the text, as with CF_TEXT.
    cb->setText(QString::fromLatin1("12\0" "34", 5));
    EXPECT_EQ(read_text(d()), "12");
    // The owner quitting leaves no text: nothing to read.
    cb->clear();
    EXPECT_EQ(read_text(d()), "<none>");
    auto* picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
    cb->setMimeData(picture);
    EXPECT_EQ(read_text(d()), "<none>");
    EXPECT_TRUE(d().IsClipboardFormatAvailable(CF_BITMAP));
}

// KeePassXC on Linux marks a copied password with KDE's hint. Only the value "secret" counts;
// a Windows format other than the exclusion format, handed over through Qt, marks nothing.
TEST_F(QtDesktopTest, KdesPasswordHintMarksTheCopySecret) {
    auto copy_with = [](const char* mime, const char* value) {
        auto* data = new QMimeData;
        data->setText("4711");
        data->setData(mime, value);
        QGuiApplication::clipboard()->setMimeData(data);
    };
    copy_with("x-kde-passwordManagerHint", "secret");
    EXPECT_TRUE(d().CopyMarkedSecret());
    copy_with("x-kde-passwordManagerHint", "public");
    EXPECT_FALSE(d().CopyMarkedSecret());
    copy_with("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\"", "");
    EXPECT_FALSE(d().CopyMarkedSecret());
    copy_with("application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\"", "");
    EXPECT_TRUE(d().CopyMarkedSecret());
}

TEST_F(QtDesktopTest, ClipboardOpensOnceAtATime) {
    EXPECT_TRUE(d().OpenClipboard(0));
    EXPECT_FALSE(d().OpenClipboard(0));
    EXPECT_TRUE(d().CloseClipboard());
    EXPECT_FALSE(d().CloseClipboard());
    EXPECT_EQ(d().GetClipboardData(CF_TEXT), 0u);  // not open
}

class SessionEnd : public QtDesktopTest {
protected:
    void SetUp() override {
        QtDesktopTest::SetUp();
        app->CreateForm(form);
        log.Hook(*form);
        form->OnCloseQuery = [this](TObject*, bool& can_close) {
            ++asked;
            if (refuse) throw EIniFileException("Cannot write /home/u/telquorin.INI");
            can_close = true;
        };
    }
    MessageLog log;
    int asked = 0;
    bool refuse = false;
};

TEST_F(SessionEnd, AcceptedQueryThenEndStopsTheProgram) {
    EXPECT_TRUE(d().QueryEndSession());
    EXPECT_FALSE(app->Terminated());  // another program may still cancel the logout
    d().EndSession();
    EXPECT_EQ(asked, 1);  // asked once, not again at the end
    EXPECT_EQ(log.Count(WM_QUERYENDSESSION), 1);
    ASSERT_EQ(log.Count(WM_ENDSESSION), 1);
    EXPECT_EQ(log.messages.back().WParam, 1u);
    EXPECT_TRUE(app->Terminated());
}

TEST_F(SessionEnd, RefusedQueryShowsTheErrorAndTheProgramGoesOn) {
    refuse = true;
    ErrorBoxSeen seen;
    seen.WatchNext();
    d().EndSession();
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.text, "Cannot write /home/u/telquorin.INI");
    EXPECT_EQ(log.Count(WM_ENDSESSION), 0);
    EXPECT_FALSE(app->Terminated());
    // The next request asks again.
    refuse = false;
    d().EndSession();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(app->Terminated());
}

// Qt says nothing when another program cancels a logout: a later session end (here SIGTERM's)
// asks again, so that the settings are saved and the end is logged then.
TEST_F(SessionEnd, AnotherSessionEndAfterACancelledOneAsksAgain) {
    EXPECT_TRUE(d().QueryEndSession());  // the logout is then cancelled by another program
    EXPECT_FALSE(app->Terminated());
    d().NewSessionEnd();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(log.Count(WM_QUERYENDSESSION), 2);
    EXPECT_TRUE(app->Terminated());
}

TEST_F(SessionEnd, PlatformQuitIsASessionEnd) {
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(app->Terminated());
}

// ---------------------------------------------------------------- numbers from later starts

// The runtime folder is a fresh one of the test's own, as the socket must lie in a folder that
// is the user's alone.
class NumberHandOver : public QtDesktopTest {
protected:
    void SetUp() override {
        ASSERT_NE(mkdtemp(runtime), nullptr);
        const char* was = getenv("XDG_RUNTIME_DIR");
        old_runtime = was ? was : "";
        setenv("XDG_RUNTIME_DIR", runtime, 1);
        QtDesktopTest::SetUp();
        old = form->WindowProc;
        form->WindowProc = TWndMethod::Of<NumberHandOver, &NumberHandOver::Take>(this);
    }
    void TearDown() override {
        form->WindowProc = old;
        QtDesktopTest::TearDown();
        for (int fd : silent) ::close(fd);
        if (old_runtime.empty()) unsetenv("XDG_RUNTIME_DIR"); else setenv("XDG_RUNTIME_DIR", old_runtime.c_str(), 1);
        rmdir(runtime);
    }
    // A start that connects and then says nothing.
    void ConnectSilently() {
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        const std::string path = number_socket_path();
        ASSERT_LT(path.size(), sizeof at.sun_path);
        std::memcpy(at.sun_path, path.c_str(), path.size() + 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        silent.push_back(fd);
    }
    // Silent connections the running program has given up on (closed) so far.
    int Dropped() const {
        int n = 0;
        for (int fd : silent) {
            pollfd p{fd, POLLIN, 0};
            n += ::poll(&p, 1, 0) == 1;
        }
        return n;
    }
    void Take(TMessage& m) {
        if (m.Msg != WM_COPYDATA) return old(m);
        const auto* data = reinterpret_cast<const CopyDataStruct*>(m.LParam);
        numbers.emplace_back(static_cast<const char*>(data->lpData), data->cbData);
        dropped_when_taken = Dropped();
        m.Result = 1;
    }

    char runtime[40] = "/tmp/telquorin-runtime.XXXXXX";
    std::string old_runtime;
    TWndMethod old;
    std::vector<int> silent;
    std::vector<std::string> numbers;
    int dropped_when_taken = -1;
};

// Starts that connect and say nothing hold up neither the window nor the starts after them:
// a click queued behind them is answered, and a later start's number taken, while every one
// of them still waits for its deadline; at their deadline each is dropped.
TEST_F(NumberHandOver, SilentStartsHoldUpNeitherTheWindowNorOtherStarts) {
    auto* button = child<TButton>(*form);
    button->SetBounds(2, 2, 92, 20);
    int dropped_when_clicked = -1;
    button->OnClick = [&](TObject*) { dropped_when_clicked = Dropped(); };
    form->SetVisible(true);
    settle();
    ASSERT_TRUE(d().AcceptNumbers(form->Handle()));
    for (int i = 0; i < 30; ++i) ConnectSilently();
    QWidget* button_widget = widget(*button);
    QMetaObject::invokeMethod(qApp, [button_widget] { QTest::mouseClick(button_widget, Qt::LeftButton); },
                              Qt::QueuedConnection);
    std::atomic<bool> done{false};
    bool taken = false;
    std::thread sender([&] {
        taken = number_socket_send("201");
        done = true;
    });
    for (int i = 0; i < 500 && !(done && dropped_when_clicked >= 0); ++i) QTest::qWait(10);
    sender.join();
    EXPECT_EQ(dropped_when_clicked, 0);
    EXPECT_TRUE(taken);
    EXPECT_EQ(numbers, std::vector<std::string>{"201"});
    EXPECT_EQ(dropped_when_taken, 0);
    for (int i = 0; i < 500 && Dropped() < 30; ++i) QTest::qWait(10);
    EXPECT_EQ(Dropped(), 30);
}

// ---------------------------------------------------------------- the contract's driver

using namespace contract;

constexpr char kQtExeName[] = "/home/u/.local/share/telquorin/telquorin";

class QtDriver {
public:
    QtDriver() { install_qt_desktop(std::make_unique<QtDesktop>(kQtExeName)); }
    ~QtDriver() {
        QGuiApplication::clipboard()->clear();
        install_qt_desktop(nullptr);
    }

    void Settle() { QTest::qWait(20); }

    Rect Outer(TForm& f) { return rect(widget(f)->frameGeometry()); }
    Size Client(TForm& f) { return Size{widget(f)->width(), widget(f)->height()}; }
    Rect Placed(TWinControl& c) { return rect(widget(c)->geometry()); }
    std::string Text(TWinControl& c) {
        QWidget* w = widget(c);
        if (auto* b = qobject_cast<QPushButton*>(w)) return b->text().toStdString();
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
        if (auto* box = qobject_cast<QCheckBox*>(w)) return box->text().toStdString();
        if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
        return w->windowTitle().toStdString();
    }
    bool Showing(TWinControl& c) {
        QWidget* w = widget(c);
        return w->isWindow() ? w->isVisible() : !w->isHidden();
    }
    bool IsSizeableToolWindow(TForm& f) {
        QWidget* w = widget(f);
        Qt::WindowFlags flags = w->windowFlags();
        return w->isWindow() && w->windowType() == Qt::Tool && flags.testFlag(Qt::CustomizeWindowHint) &&
               !flags.testFlag(Qt::WindowCloseButtonHint) && !flags.testFlag(Qt::WindowMinimizeButtonHint) &&
               !flags.testFlag(Qt::WindowMaximizeButtonHint) && !flags.testFlag(Qt::MSWindowsFixedSizeDialogHint);
    }
    bool IsTopmost(TForm& f) { return widget(f)->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
    ShownFont Font(TWinControl& c) {
        QWidget* w = widget(c);
        return ShownFont{w->font().pixelSize(), w->font().bold(), QFontInfo(w->font()).fixedPitch(),
                         w->palette().color(QPalette::ButtonText) == QColor(255, 0, 0)};
    }

    void Click(TButton& b) { QTest::mouseClick(widget(b), Qt::LeftButton); }
    void Toggle(TCheckBox& c) { qobject_cast<QCheckBox*>(widget(c))->click(); }
    bool Checked(TCheckBox& c) { return qobject_cast<QCheckBox*>(widget(c))->isChecked(); }
    bool Masked(TEdit& e) { return line(e)->echoMode() != QLineEdit::Normal; }
    void Type(TEdit& e, const std::string& keys) { QTest::keyClicks(line(e), QString::fromStdString(keys)); }
    void PressEnter(TEdit& e) { QTest::keyClick(line(e), Qt::Key_Return); }
    void Paste(TEdit& e, const std::string& text) {
        line(e)->end(false);
        line(e)->insert(QString::fromStdString(text));
    }
    // The window manager places the window inside the frame it draws around it.
    void UserSetBounds(TForm& f, Rect r) {
        QWidget* w = widget(f);
        QRect inner = w->geometry(), outer = w->frameGeometry();
        int fl = inner.left() - outer.left(), ft = inner.top() - outer.top();
        int fr = outer.right() - inner.right(), fb = outer.bottom() - inner.bottom();
        w->setGeometry(r.left + fl, r.top + ft, r.width - fl - fr, r.height - ft - fb);
    }
    void UserClose(TForm& f) { widget(f)->close(); }
    void CopyText(const std::string& text) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        Settle();
    }
    // As KeePassXC copies a password on Linux.
    void CopyTextMarkedSecret(const std::string& text) {
        auto* data = new QMimeData;
        data->setText(QString::fromStdString(text));
        data->setData("x-kde-passwordManagerHint", "secret");
        QGuiApplication::clipboard()->setMimeData(data);
        Settle();
    }

    std::vector<std::string> Headers(TListView& l) {
        std::vector<std::string> out;
        for (int i = 0; i < tree(l)->columnCount(); ++i) out.push_back(tree(l)->headerItem()->text(i).toStdString());
        return out;
    }
    std::vector<int> ColumnWidths(TListView& l) {
        std::vector<int> out;
        for (int i = 0; i < tree(l)->columnCount(); ++i) out.push_back(tree(l)->columnWidth(i));
        return out;
    }
    TListView::TRows ShownRows(TListView& l) {
        TListView::TRows rows;
        for (int r = 0; r < tree(l)->topLevelItemCount(); ++r) {
            rows.emplace_back();
            for (int c = 0; c < tree(l)->columnCount(); ++c)
                rows.back().push_back(tree(l)->topLevelItem(r)->text(c).toStdString());
        }
        return rows;
    }
    int SelectedRow(TListView& l) {
        const QList<QTreeWidgetItem*> selected = tree(l)->selectedItems();
        return selected.isEmpty() ? -1 : tree(l)->indexOfTopLevelItem(selected.first());
    }
    void ClickRow(TListView& l, int row) { QTest::mouseClick(tree(l)->viewport(), Qt::LeftButton, {}, RowPoint(l, row)); }
    void DoubleClickRow(TListView& l, int row) {
        ClickRow(l, row);
        QTest::mouseDClick(tree(l)->viewport(), Qt::LeftButton, {}, RowPoint(l, row));
    }
    // QTest presses no context menu of its own: the window system's event follows the press.
    void RightClickRow(TListView& l, int row) {
        QWidget* viewport = tree(l)->viewport();
        const QPoint at = RowPoint(l, row);
        QTest::mouseClick(viewport, Qt::RightButton, {}, at);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &menu);
    }
    void PressEnter(TListView& l) {
        tree(l)->setFocus();
        QTest::keyClick(tree(l), Qt::Key_Return);
    }
    void PressEscape(TListView& l) {
        tree(l)->setFocus();
        QTest::keyClick(tree(l), Qt::Key_Escape);
    }

    void AnswerNextBox(BoxAnswer answer) {
        seen_ = BoxSeen{};
        QTimer::singleShot(0, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            ++seen_.count;
            seen_.caption = box->windowTitle().toStdString();
            seen_.text = box->text().toStdString();
            seen_.icon = box->icon() == QMessageBox::Critical  ? BoxIcon::Error
                         : box->icon() == QMessageBox::Warning ? BoxIcon::Warning
                                                               : BoxIcon::None;
            QMessageBox::StandardButtons buttons = box->standardButtons();
            seen_.buttons = buttons == QMessageBox::Ok                      ? BoxButtons::Ok
                            : buttons == (QMessageBox::Yes | QMessageBox::No) ? BoxButtons::YesNo
                                                                              : BoxButtons::Other;
            if (answer == BoxAnswer::Ok)
                box->accept();
            else
                box->button(answer == BoxAnswer::Yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
    }
    BoxSeen Seen() { return seen_; }

    void ChooseInNextMenu(int index) {
        menu_shown_.reset();
        QTimer::singleShot(0, [this, index] {
            auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!m) return;
            menu_shown_.emplace();
            for (QAction* a : m->actions()) menu_shown_->push_back(a->text().toStdString());
            if (index < 0) {
                QTest::keyClick(m, Qt::Key_Escape);
                return;
            }
            m->setActiveAction(m->actions()[index]);
            QTest::keyClick(m, Qt::Key_Return);
        });
    }
    std::optional<std::vector<std::string>> MenuShown() { return menu_shown_; }

    bool HasNotificationArea() { return QSystemTrayIcon::isSystemTrayAvailable(); }
    std::optional<std::string> IconTip(WindowHandle wnd, unsigned id) {
        QSystemTrayIcon* icon = qt_desktop().TrayIconFor(wnd, id);
        if (!icon) return std::nullopt;
        return icon->toolTip().toStdString();
    }
    bool DoubleClickIcon(WindowHandle wnd, unsigned id) {
        QSystemTrayIcon* icon = qt_desktop().TrayIconFor(wnd, id);
        if (!icon) return false;
        emit icon->activated(QSystemTrayIcon::DoubleClick);
        return true;
    }

    std::string ExpectedExeName() { return kQtExeName; }

private:
    static Rect rect(const QRect& r) { return Rect{r.x(), r.y(), r.width(), r.height()}; }
    static QWidget* widget(TWinControl& c) {
        QWidget* w = qt_desktop().WidgetFor(c.Handle());
        if (!w) throw std::runtime_error("the control has no window");
        return w;
    }
    static QLineEdit* line(TEdit& e) { return qobject_cast<QLineEdit*>(widget(e)); }
    static QTreeWidget* tree(TListView& l) { return qobject_cast<QTreeWidget*>(widget(l)); }
    static QPoint RowPoint(TListView& l, int row) {
        return tree(l)->visualItemRect(tree(l)->topLevelItem(row)).topLeft() + QPoint(8, 4);
    }

    BoxSeen seen_;
    std::optional<std::vector<std::string>> menu_shown_;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Qt, DesktopContract, QtDriver);
