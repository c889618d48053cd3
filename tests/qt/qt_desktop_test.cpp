// The Qt desktop on Qt's offscreen platform: what each framework call shows, and how user input
// and system notices come back. The real program on a real X display is tested end to end by
// tests/e2e.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/qt/qt_desktop.h"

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

TEST_F(QtDesktopTest, FormIsASizeableToolWindowWithoutCaptionBoxes) {
    form->SetBounds(30, 40, 320, 80);
    form->SetCaption("Telquorin v1.8");
    QWidget* w = widget(*form);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->windowType(), Qt::Tool);
    Qt::WindowFlags flags = w->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    EXPECT_EQ(w->minimumSize(), QSize(100, 50));
    EXPECT_EQ(w->geometry(), QRect(30, 40, 320, 80));
    EXPECT_EQ(w->windowTitle(), "Telquorin v1.8");
    EXPECT_FALSE(w->isVisible());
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

TEST_F(QtDesktopTest, ControlsStandWhereTheFormPutsThem) {
    form->SetBounds(0, 0, 400, 80);
    auto* edit = child<TEdit>(*form);
    auto* button = child<TButton>(*form);
    edit->SetBounds(96, 0, 121, 20);
    button->SetBounds(2, 24, 92, 20);
    button->SetCaption("ShowHide");
    EXPECT_EQ(widget(*edit)->parentWidget(), widget(*form));
    EXPECT_EQ(widget(*edit)->geometry(), QRect(96, 0, 121, 20));
    EXPECT_EQ(widget(*button)->geometry(), QRect(2, 24, 92, 20));
    EXPECT_EQ(qobject_cast<QPushButton*>(widget(*button))->text(), "ShowHide");
    // A window narrower than its controls gives the field a negative width: shown as nothing.
    edit->SetWidth(-14);
    EXPECT_EQ(widget(*edit)->width(), 0);
    button->SetVisible(false);
    EXPECT_TRUE(widget(*button)->isHidden());
}

TEST_F(QtDesktopTest, ControlsMadeAfterTheWindowGetTheirStateAtOnce) {
    form->Handle();
    auto* b = new TButton(form);
    b->SetCaption("Desk");
    b->SetBounds(96, 24, 40, 20);
    b->SetFontStyle(fsBold);
    b->SetParent(form);  // the window is made here, with everything set before
    auto* w = qobject_cast<QPushButton*>(widget(*b));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->text(), "Desk");
    EXPECT_EQ(w->geometry(), QRect(96, 24, 40, 20));
    EXPECT_TRUE(w->font().bold());
}

TEST_F(QtDesktopTest, FontsFollowTheControlsFont) {
    auto* red = child<TButton>(*form);
    TFont f;
    f.Height = 12;
    f.Color = clRed;
    f.Pitch = TFontPitch::fpFixed;
    red->SetFont(f);
    auto* plain = child<TButton>(*form);

    QWidget* r = widget(*red);
    EXPECT_EQ(r->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
    EXPECT_EQ(r->font().pixelSize(), 12);
    EXPECT_TRUE(QFontInfo(r->font()).fixedPitch());
    EXPECT_FALSE(r->font().bold());

    QWidget* p = widget(*plain);
    EXPECT_NE(p->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
    EXPECT_EQ(p->font().pixelSize(), 11);
    plain->SetFontStyle(fsBold);
    EXPECT_TRUE(p->font().bold());
    plain->SetFontStyle(0);
    EXPECT_FALSE(p->font().bold());
}

TEST_F(QtDesktopTest, NumberFieldTakesTextsPast32767Characters) {
    auto* edit = child<TEdit>(*form);
    auto* w = qobject_cast<QLineEdit*>(widget(*edit));
    const std::string digits(40000, '7');
    edit->SetText(digits);
    EXPECT_EQ(w->text().size(), 40000);
    w->clear();
    w->insert(QString::fromStdString(digits + "1"));  // as a paste
    EXPECT_EQ(edit->Text().size(), 40001u);
}

TEST_F(QtDesktopTest, UserInputReachesTheControls) {
    auto* button = child<TButton>(*form);
    auto* edit = child<TEdit>(*form);
    button->SetBounds(2, 2, 92, 20);
    edit->SetBounds(96, 0, 200, 20);
    int clicks = 0;
    std::vector<std::string> changes;
    button->OnClick = [&](TObject*) { ++clicks; };
    edit->OnChange = [&](TObject*) { changes.push_back(edit->Text()); };
    form->SetVisible(true);

    QTest::mouseClick(widget(*button), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    auto* line = qobject_cast<QLineEdit*>(widget(*edit));
    QTest::keyClicks(line, "12a");
    EXPECT_EQ(changes, (std::vector<std::string>{"1", "12", "12a"}));
    EXPECT_EQ(line->cursorPosition(), 3);

    // A text set by the program is shown, and the change event runs once, from the framework.
    edit->SetText("0049");
    EXPECT_EQ(line->text(), "0049");
    EXPECT_EQ(changes.back(), "0049");
    EXPECT_EQ(changes.size(), 4u);
}

// A manager's message comes off the network: markup in it must show as the text it is, not as
// headings and links, and a long one must not push the OK button off the screen.
TEST_F(QtDesktopTest, BoxesShowPlainTextCutToFitTheScreen) {
    ErrorBoxSeen seen;
    seen.WatchNext();
    d().ShowErrorBox("Telquorin", "<h1>Update</h1><a href='http://example.invalid'>click</a>");
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.text, "<h1>Update</h1><a href='http://example.invalid'>click</a>");

    seen.WatchNext();
    d().ShowErrorBox("Telquorin", std::string(1 << 20, 'x'));
    EXPECT_EQ(seen.text, QString(500, 'x') + QChar(0x2026));

    for (auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        seen.WatchNext(answer);
        bool yes = d().AskYesNo("Telquorin", "Unable to write to x\n\nQuit without saving the settings?");
        EXPECT_EQ(yes, answer == QMessageBox::Yes);
        EXPECT_EQ(seen.format, Qt::PlainText);
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    }
    EXPECT_EQ(seen.count, 4);
}

TEST_F(QtDesktopTest, ExceptionInAHandlerIsShownInTheErrorBoxAndTheProgramGoesOn) {
    auto* button = child<TButton>(*form);
    button->SetBounds(2, 2, 92, 20);
    button->OnClick = [](TObject*) { throw Exception("Connection refused"); };
    form->SetVisible(true);
    ErrorBoxSeen seen;
    seen.WatchNext();
    QTest::mouseClick(widget(*button), Qt::LeftButton);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.title, "Telquorin");
    EXPECT_EQ(seen.text, "Connection refused");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    // Closing the box while no other window shows must not end the program.
    form->SetVisible(false);
    seen.WatchNext();
    d().ShowErrorBox("Telquorin", "again");
    EXPECT_EQ(seen.count, 2);
    EXPECT_FALSE(app->Terminated());
}

TEST_F(QtDesktopTest, WindowManagerResizeAndMoveReachTheForm) {
    form->SetBounds(10, 10, 300, 80);
    int resizes = 0;
    form->OnResize = [&](TObject*) { ++resizes; };
    form->SetVisible(true);
    settle();
    QWidget* w = widget(*form);
    // The form's rectangle is the outer one, frame included (Qt's offscreen windows have one);
    // the frame's arrival made the client area smaller, which is a resize.
    EXPECT_EQ(w->frameGeometry(), QRect(10, 10, 300, 80));
    EXPECT_EQ(resizes, 1);
    w->setGeometry(w->geometry().adjusted(40, 50, 160, 60));
    settle();
    EXPECT_EQ(resizes, 2);
    EXPECT_EQ(w->frameGeometry(), QRect(50, 60, 420, 90));
    EXPECT_EQ(form->Left(), 50);
    EXPECT_EQ(form->Top(), 60);
    EXPECT_EQ(form->Width(), 420);
    EXPECT_EQ(form->Height(), 90);
    EXPECT_EQ(form->ClientWidth(), w->width());
    EXPECT_EQ(form->ClientHeight(), w->height());
    w->move(70, 80);
    settle();
    EXPECT_EQ(form->Left(), 70);
    EXPECT_EQ(resizes, 2);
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

TEST_F(QtDesktopTest, WindowManagerCloseIsACloseRequest) {
    app->CreateForm(form);  // the main form, so an accepted close ends the program
    int asked = 0;
    bool allow = false;
    form->OnCloseQuery = [&](TObject*, bool& can_close) {
        ++asked;
        can_close = allow;
    };
    form->SetVisible(true);
    widget(*form)->close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(widget(*form)->isVisible());
    EXPECT_FALSE(app->Terminated());
    allow = true;
    widget(*form)->close();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(widget(*form)->isVisible());
    EXPECT_TRUE(app->Terminated());
}

TEST_F(QtDesktopTest, ShowAndHideAnOrdinaryForm) {
    form->SetVisible(true);
    EXPECT_TRUE(widget(*form)->isVisible());
    form->SetVisible(false);
    EXPECT_FALSE(widget(*form)->isVisible());
}

TEST_F(QtDesktopTest, TopmostPlacementKeepsTheWindowShownWhereItWas) {
    form->SetBounds(10, 20, 300, 80);
    form->SetVisible(true);
    EXPECT_TRUE(d().SetWindowPos(form->Handle(), HWND_TOPMOST, 10, 20, 300, 80,
                                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE));
    QWidget* w = widget(*form);
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->frameGeometry(), QRect(10, 20, 300, 80));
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

TEST_F(QtDesktopTest, IconCarriesTheTipAndGoesOnDelete) {
    d().ShellNotifyIcon(NIM_ADD, icon_record(NIF_MESSAGE));
    d().ShellNotifyIcon(NIM_MODIFY, icon_record(NIF_ICON));
    d().ShellNotifyIcon(NIM_MODIFY, icon_record(NIF_TIP));
    QSystemTrayIcon* icon = d().TrayIconFor(form->Handle(), 1);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), "Telquorin");
    EXPECT_FALSE(icon->icon().isNull());
    // A tip that fills all 128 bytes without an end mark is read no further.
    NotifyIconData full = icon_record(NIF_TIP);
    std::fill(std::begin(full.szTip), std::end(full.szTip), 'x');
    d().ShellNotifyIcon(NIM_MODIFY, full);
    EXPECT_EQ(icon->toolTip().size(), 128);
    EXPECT_FALSE(d().ShellNotifyIcon(NIM_ADD, icon_record(NIF_MESSAGE)));  // already there
    EXPECT_TRUE(d().ShellNotifyIcon(NIM_DELETE, icon_record(0)));
    EXPECT_EQ(d().TrayIconFor(form->Handle(), 1), nullptr);
    EXPECT_FALSE(d().ShellNotifyIcon(NIM_DELETE, icon_record(0)));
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

TEST_F(QtDesktopTest, PopupMenuReturnsTheChosenItemOrNone) {
    TPopupMenu menu(nullptr);
    for (const char* caption : {"ShowHide", "Dial", "Exit"}) {
        auto* item = new TMenuItem(&menu);
        item->SetCaption(caption);
        menu.Items.push_back(item);
    }
    std::vector<QString> shown;
    auto choose = [&](int downs) {
        QTimer::singleShot(0, [&, downs] {
            auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!m) return;
            for (QAction* a : m->actions()) shown.push_back(a->text());
            if (downs < 0) {
                QTest::keyClick(m, Qt::Key_Escape);
                return;
            }
            m->setActiveAction(m->actions()[downs]);
            QTest::keyClick(m, Qt::Key_Return);
        });
    };
    choose(1);
    EXPECT_EQ(d().TrackPopupMenu(menu, 40, 50), 1);
    EXPECT_EQ(shown, (std::vector<QString>{"ShowHide", "Dial", "Exit"}));
    choose(-1);
    EXPECT_EQ(d().TrackPopupMenu(menu, 40, 50), -1);
}

TEST_F(QtDesktopTest, ClipboardViewerHearsOfRegistrationAndEveryChangeUntilItLeaves) {
    MessageLog log;
    log.Hook(*form);
    QGuiApplication::clipboard()->setText("before");
    settle();
    EXPECT_EQ(d().SetClipboardViewer(form->Handle()), 0u);  // nobody before us
    EXPECT_EQ(log.Count(WM_DRAWCLIPBOARD), 1);              // during the call
    QGuiApplication::clipboard()->setText("Tel. +49 (30) 1234-567");
    settle();
    EXPECT_EQ(log.Count(WM_DRAWCLIPBOARD), 2);
    // The X11 primary selection (any selected text) is no clipboard change.
    QGuiApplication::clipboard()->setText("555", QClipboard::Selection);
    settle();
    EXPECT_EQ(log.Count(WM_DRAWCLIPBOARD), 2);
    EXPECT_TRUE(d().ChangeClipboardChain(form->Handle(), 0));
    QGuiApplication::clipboard()->setText("030 1234");
    settle();
    EXPECT_EQ(log.Count(WM_DRAWCLIPBOARD), 2);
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

TEST_F(QtDesktopTest, ExecutablePathIsTheOneGiven) {
    EXPECT_EQ(app->ExeName(), "/home/u/.local/share/telquorin/telquorin");
}

}  // namespace
