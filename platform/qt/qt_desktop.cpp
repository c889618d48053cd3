#include "platform/qt/qt_desktop.h"

#include "platform/autostart_entry.h"
#include "platform/exe_path.h"
#include "platform/qt/qt_keychain.h"
#include "platform/user_locale.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/application.h"
#include "platform/box_text.h"
#include "platform/dialog_controls.h"
#include "platform/number_socket.h"
#include "platform/qt/portal_shortcuts.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/wayland_clipboard.h"

namespace {

std::unique_ptr<QtDesktop>& installed() {
    static std::unique_ptr<QtDesktop> d;
    return d;
}

// A list view: a tree without branches, one row selected at most. Only a double-click or Enter
// opens a row (`activated` would also fire on a single click where the desktop opens items so),
// and the right button asks for the menu of the row under it. What the program shows
// (`applying` above 0) raises nothing.
class ListWindow : public QTreeWidget {
public:
    ListWindow(QWidget* parent, TListView& list, const int& applying)
        : QTreeWidget(parent), list_(list), applying_(applying) {
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        header()->setStretchLastSection(false);
        header()->setSectionsMovable(false);
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
            if (applying_) return;
            const int row = item ? indexOfTopLevelItem(item) : -1;
            run_guarded([&] { list_.UserSelected(row); });
        });
        connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
            const int row = indexOfTopLevelItem(item);
            run_guarded([&] { list_.UserOpened(row); });
        });
        // The position is the viewport's, as for every scroll area.
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            QTreeWidgetItem* item = itemAt(at);
            if (!item) return;
            const int row = indexOfTopLevelItem(item);
            const QPoint screen = viewport()->mapToGlobal(at);
            run_guarded([&] { list_.UserContextMenu(row, screen.x(), screen.y()); });
        });
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentItem() && currentItem()->isSelected()) {
            const int row = indexOfTopLevelItem(currentItem());
            run_guarded([&] { list_.UserOpened(row); });
            return;
        }
        // Escape is the form's, as in a dialog; the view would take it for a search.
        if (e->key() == Qt::Key_Escape) {
            e->ignore();
            return;
        }
        QTreeWidget::keyPressEvent(e);  // without a row, Enter goes on to the form
    }

private:
    TListView& list_;
    const int& applying_;
};

// The program's columns, rows and selection; only what differs is shown anew, so the view keeps
// its scroll position when only the selection changes.
void show_list(const TListView& list, QTreeWidget& tree) {
    const auto& columns = list.Columns();
    QStringList heads;
    for (const TListColumn& c : columns) heads << to_qstring(c.Caption);
    QStringList shown_heads;
    for (int i = 0; i < tree.columnCount(); ++i) shown_heads << tree.headerItem()->text(i);
    if (shown_heads != heads) {
        tree.setColumnCount(static_cast<int>(heads.size()));
        tree.setHeaderLabels(heads);
    }
    for (size_t i = 0; i < columns.size(); ++i) tree.setColumnWidth(static_cast<int>(i), std::max(columns[i].Width, 0));
    std::vector<QStringList> rows;
    for (const auto& row : list.Rows()) {
        QStringList cells;
        for (size_t c = 0; c < columns.size(); ++c) cells << (c < row.size() ? to_qstring(row[c]) : QString());
        rows.push_back(cells);
    }
    bool same = static_cast<int>(rows.size()) == tree.topLevelItemCount();
    for (int r = 0; same && r < tree.topLevelItemCount(); ++r)
        for (int c = 0; same && c < static_cast<int>(columns.size()); ++c)
            same = tree.topLevelItem(r)->text(c) == rows[static_cast<size_t>(r)][c];
    if (!same) {
        tree.clear();
        QList<QTreeWidgetItem*> items;
        for (const QStringList& cells : rows) items << new QTreeWidgetItem(cells);
        tree.addTopLevelItems(items);
    }
    if (list.ItemIndex() < 0) {
        tree.setCurrentItem(nullptr);
        tree.clearSelection();
    } else {
        QTreeWidgetItem* item = tree.topLevelItem(list.ItemIndex());
        tree.setCurrentItem(item);
        tree.scrollToItem(item);
    }
}

// The row TListView::AddFirstRow put on top, and the rows it took from the end: the others stay
// as they are, scroll position and selection included.
void add_first_row(const TListView& list, QTreeWidget& tree) {
    const auto& rows = list.Rows();
    if (rows.empty()) return show_list(list, tree);
    QStringList cells;
    for (size_t c = 0; c < list.Columns().size(); ++c) cells << (c < rows[0].size() ? to_qstring(rows[0][c]) : QString());
    tree.insertTopLevelItem(0, new QTreeWidgetItem(cells));
    while (tree.topLevelItemCount() > static_cast<int>(rows.size())) delete tree.takeTopLevelItem(tree.topLevelItemCount() - 1);
    if (list.ItemIndex() < 0) {
        tree.setCurrentItem(nullptr);
        tree.clearSelection();
    } else {
        tree.setCurrentItem(tree.topLevelItem(list.ItemIndex()));
    }
}

// A form's window: a sizeable tool window whose caption bar has no close, minimise or maximise
// box. Moves and resizes by the window manager and its close request go to the framework.
class FormWindow : public QWidget {
public:
    FormWindow(QtDesktop& d, TForm& f)
        : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
          desktop_(d), form_(f) {
        setAttribute(Qt::WA_QuitOnClose, false);
        // The hint shows whether or not the window is active, as on Windows.
        setAttribute(Qt::WA_AlwaysShowToolTips, true);
    }

protected:
    void moveEvent(QMoveEvent* e) override {
        QWidget::moveEvent(e);
        desktop_.FormGeometryChanged(form_, *this);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        desktop_.FormGeometryChanged(form_, *this);
    }
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        desktop_.FormGeometryChanged(form_, *this);
    }
    // Alt+F4 or a taskbar's close: a close request like the tray menu's exit. The window itself
    // stays until the framework hides or destroys it.
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        desktop_.FormCloseRequested(form_);
    }
    // Enter and Escape that the focused control left alone come here, as to a dialog box. A
    // field's Enter went to the field already (returnPressed), and Enter on a button presses
    // it, as on Windows.
    void keyPressEvent(QKeyEvent* e) override {
        const int key = e->key();
        if (key == Qt::Key_Escape) {
            desktop_.FormKeyPressed(form_, '\x1b');
            return;
        }
        if (key != Qt::Key_Return && key != Qt::Key_Enter) {
            QWidget::keyPressEvent(e);
            return;
        }
        QWidget* focused = focusWidget();
        if (qobject_cast<QLineEdit*>(focused)) return;
        if (auto* button = qobject_cast<QPushButton*>(focused)) {
            button->click();
            return;
        }
        desktop_.FormKeyPressed(form_, '\r');
    }

private:
    QtDesktop& desktop_;
    TForm& form_;
};

QFont font_for(const TFont& f) {
    QFont q;
    // "MS Sans Serif" is rarely installed on Linux: the families after it are close in shape
    // and metrics, and a fixed-pitch request falls back to a fixed-pitch family.
    QStringList families{to_qstring(f.Name)};
    if (f.Pitch == TFontPitch::fpFixed)
        families << "Courier New" << "Liberation Mono" << "DejaVu Sans Mono" << "monospace";
    else
        families << "Microsoft Sans Serif" << "Liberation Sans" << "Arimo" << "DejaVu Sans"
                 << "sans-serif";
    q.setFamilies(families);
    q.setStyleHint(f.Pitch == TFontPitch::fpFixed ? QFont::Monospace : QFont::SansSerif);
    q.setFixedPitch(f.Pitch == TFontPitch::fpFixed);
    q.setPixelSize(std::max(1, f.Height));
    q.setBold(f.Style & fsBold);
    q.setItalic(f.Style & fsItalic);
    q.setUnderline(f.Style & fsUnderline);
    q.setStrikeOut(f.Style & fsStrikeOut);
    return q;
}

// System colours (clWindowText, clBtnFace, ...) carry the high bit: those are the theme's.
void apply_color(QWidget& w, TColor c) {
    if (c & 0x80000000u) {
        w.setPalette(QPalette());
        return;
    }
    QColor color(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                 static_cast<int>((c >> 16) & 0xFF));
    QPalette p = w.palette();
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w.setPalette(p);
}

xcb_atom_t intern_atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(r);
    return atom;
}

// Qt gives a tool window the utility type, which many panels still list. EWMH has a state for
// "no taskbar entry"; a window manager drops _NET_WM_STATE when a window is withdrawn, so this
// is set again before every map. Qt merges its own states into what it finds there.
void skip_taskbar(QWidget& w) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    auto id = static_cast<xcb_window_t>(w.winId());
    xcb_atom_t state = intern_atom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (r && r->format == 32 && r->type == XCB_ATOM_ATOM) {
        auto* data = static_cast<xcb_atom_t*>(xcb_get_property_value(r));
        atoms.assign(data, data + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        xcb_atom_t a = intern_atom(c, name);
        if (a != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), a) == atoms.end()) atoms.push_back(a);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(c);
}

void show_form_window(QWidget& w, bool activate) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) skip_taskbar(w);
    w.setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    w.show();
    w.setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (activate) w.raise();
}

int term_pipe[2] = {-1, -1};

void on_term_signal(int) {
    char byte = 1;
    ssize_t ignored = ::write(term_pipe[1], &byte, 1);
    (void)ignored;
}

}  // namespace

Desktop& desktop() { return *installed(); }
Keychain& keychain() { return qt_keychain(); }
QtDesktop& qt_desktop() { return *installed(); }
void install_qt_desktop(std::unique_ptr<QtDesktop> d) { installed() = std::move(d); }

int run_qt_program(int argc, char** argv, const ProgramEntry& program, void (*started)()) {
    // Taken before Qt sees the arguments: the settings file lies beside the path as started.
    std::string exe = exe_path_as_started(argc > 0 ? argv[0] : nullptr);
    // Usage, version and the like need no display: answered before Qt looks for one, so that
    // they work over ssh or in a terminal without a session.
    std::string answer;
    if (program.answer_question(exe, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), answer)) {
        std::fwrite(answer.data(), 1, answer.size(), stdout);
        return 0;
    }
    choose_qt_platform_for_wayland();
    // Without a runtime folder Qt makes one of its own under /tmp and warns about it on every
    // start; the program's own fallback serves Qt as well, so both use one folder and all
    // is quiet. A folder that is set stays the user's choice.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        const std::string own = user_runtime_dir();
        if (!own.empty()) ::setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("telquorin");
    QApplication::setDesktopFileName("telquorin");
    install_qt_desktop(std::make_unique<QtDesktop>(exe));
    qt_desktop().WatchTermSignal();
    if (started) started();
    // QApplication has taken its own options out of argv: what is left is the program's.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    int result = program.run(args);
    install_qt_desktop(nullptr);  // its windows and icons go while Qt is still there
    return result;
}

QtDesktop::QtDesktop(std::string exe_name)
    : exe_name_(std::move(exe_name)), program_icon_(ProgramIcon()) {
    // Hiding the last window (or closing the error box while the form is hidden) must not end
    // the program: only the framework ends the loop.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(program_icon_);
    qApp->installEventFilter(this);
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->connection()) {
        frame_extents_atom_ = intern_atom(x11->connection(), "_NET_FRAME_EXTENTS");
        qApp->installNativeEventFilter(this);
    }
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager& m) { CommitDataRequested(m); }, Qt::DirectConnection);
}

bool QtDesktop::UserPrefersGerman() {
    return locale_is_german(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

QtDesktop::~QtDesktop() {
    StopAcceptingNumbers();
    if (qApp) {
        qApp->removeEventFilter(this);
        qApp->removeNativeEventFilter(this);
    }
    tray_icons_.clear();
    for (auto& entry : windows_) delete entry.second.widget.data();
}

QWidget* QtDesktop::WidgetFor(WindowHandle h) const {
    auto it = windows_.find(h);
    return it == windows_.end() ? nullptr : it->second.widget.data();
}

// ---------------------------------------------------------------- application

void QtDesktop::RunMessageLoop() {
    KeepReachable();
    if (terminating_) return;
    loop_running_ = true;
    QApplication::exec();
    loop_running_ = false;
}

void QtDesktop::Terminate() {
    terminating_ = true;
    // exit(), not quit(): quit() would first try to close every window, which our forms take
    // as a close request. Outside the loop, exit() would instead make every later dialog's
    // loop (the error box) return at once.
    if (loop_running_) QCoreApplication::exit(0);
}

namespace {

// Plain text always: QMessageBox guesses rich text from a tag in it, and a message that came
// from the network (a manager's refusal) must not render headings, images or links.
int exec_box(QMessageBox::Icon icon, const std::string& caption, const std::string& text,
             QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
    QString shown = to_qstring(text);
    std::size_t cut = box_text_cut(shown.utf16(), static_cast<std::size_t>(shown.size()));
    if (cut < static_cast<std::size_t>(shown.size())) shown = shown.left(static_cast<qsizetype>(cut)) + QChar(0x2026);
    QMessageBox box(icon, to_qstring(caption), shown, buttons);
    box.setTextFormat(Qt::PlainText);
    if (default_button != QMessageBox::NoButton) box.setDefaultButton(default_button);
    return box.exec();
}

}  // namespace

void QtDesktop::ShowCommandLineText(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The font the button draws with; Qt scales both together on a high-DPI screen.
int QtDesktop::TextWidth(const TFont& font, const std::string& text) {
    return text.empty() ? 0 : QFontMetrics(font_for(font)).horizontalAdvance(to_qstring(text));
}

void QtDesktop::ShowErrorBox(const std::string& caption, const std::string& text) {
    exec_box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
}

bool QtDesktop::AskYesNo(const std::string& caption, const std::string& text, bool yes_is_default) {
    return exec_box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No,
                    yes_is_default ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}

// ---------------------------------------------------------------- windows and controls

WindowHandle QtDesktop::CreateWindowFor(TWinControl& control) {
    QWidget* w = nullptr;
    if (auto* form = dynamic_cast<TForm*>(&control)) {
        w = new FormWindow(*this, *form);
    } else {
        QWidget* parent = control.Parent() ? WidgetFor(control.Parent()->Handle()) : nullptr;
        if (auto* button = dynamic_cast<TButton*>(&control)) {
            auto* b = new QPushButton(parent);
            b->setAutoDefault(false);
            connect(b, &QPushButton::clicked, b, [button] { run_guarded([button] { button->Click(); }); });
            w = b;
        } else if (auto* edit = dynamic_cast<TEdit*>(&control)) {
            auto* e = new QLineEdit(parent);
            // A QLineEdit cuts its text at 32767 characters unless told otherwise; a long run of
            // digits must stay whole.
            e->setMaxLength(INT_MAX);
            connect(e, &QLineEdit::textEdited, e, [edit](const QString& text) {
                run_guarded([&] { edit->UserChangedText(edited_bytes(text, edit->Text())); });
            });
            connect(e, &QLineEdit::returnPressed, e, [edit] { run_guarded([edit] { edit->KeyPress('\r'); }); });
            w = e;
        } else if (dynamic_cast<TLabel*>(&control)) {
            // Wrapped within its rectangle and set at its top, as a Win32 static text is.
            auto* l = new QLabel(parent);
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            w = l;
        } else if (auto* check = dynamic_cast<TCheckBox*>(&control)) {
            auto* c = new QCheckBox(parent);
            connect(c, &QCheckBox::clicked, c, [check](bool checked) {
                run_guarded([&] { check->UserSetChecked(checked); });
            });
            w = c;
        } else if (auto* list = dynamic_cast<TComboBox*>(&control)) {
            auto* c = new QComboBox(parent);
            c->setEditable(false);
            // `activated` is the user's choice alone; the program's setCurrentIndex does not raise it.
            connect(c, &QComboBox::activated, c, [list](int i) { run_guarded([&] { list->UserSelected(i); }); });
            w = c;
        } else if (auto* rows = dynamic_cast<TListView*>(&control)) {
            w = new ListWindow(parent, *rows, applying_);
        } else if (auto* hotkey = dynamic_cast<THotKey*>(&control)) {
            w = make_hot_key_field(parent, *hotkey);
        } else if (auto* strip = dynamic_cast<TTabControl*>(&control)) {
            auto* t = new QTabBar(parent);
            t->setDrawBase(true);
            t->setExpanding(false);
            // Only the user's change: the program's goes through ApplyControl, which blocks it.
            connect(t, &QTabBar::currentChanged, t, [strip](int i) { run_guarded([&] { strip->UserSelected(i); }); });
            w = t;
        } else if (dynamic_cast<TGroupBox*>(&control)) {
            w = new QGroupBox(parent);
            w->lower();  // behind the controls it frames
        } else {
            w = new QWidget(parent);
        }
    }
    WindowHandle h = next_handle_++;
    windows_[h] = Window{w, &control};
    // The control's state so far; its handle is not set until we return.
    ++applying_;
    for (TProp p : {TProp::Bounds, TProp::Caption, TProp::Font, TProp::Enabled, TProp::Hint, TProp::State}) {
        if (auto* form = dynamic_cast<TForm*>(&control))
            ApplyForm(*form, *w, p);
        else
            ApplyControl(control, *w, p);
    }
    if (!dynamic_cast<TForm*>(&control)) w->setVisible(control.Visible());
    --applying_;
    return h;
}

void QtDesktop::DestroyWindowFor(TWinControl& control) {
    auto it = windows_.find(control.Handle());
    if (it == windows_.end()) return;
    if (clipboard_viewer_ == it->first) ChangeClipboardChain(it->first, 0);
    if (number_taker_ == it->first) StopAcceptingNumbers();
    delete it->second.widget.data();
    windows_.erase(it);
}

void QtDesktop::ControlChanged(TControl& control, TProp what) {
    auto* win = dynamic_cast<TWinControl*>(&control);
    if (!win || !win->HandleAllocated()) return;
    QWidget* w = WidgetFor(win->Handle());
    if (!w) return;
    if (auto* form = dynamic_cast<TForm*>(&control))
        ApplyForm(*form, *w, what);
    else
        ApplyControl(control, *w, what);
}

void QtDesktop::ApplyForm(TForm& form, QWidget& w, TProp what) {
    switch (what) {
    case TProp::Bounds:
        ApplyFormBounds(form, w);
        break;
    case TProp::Visible:
        if (form.Visible())
            show_form_window(w, true);
        else if (CanHide(form.Handle()))
            w.hide();
        // else: no notification area shows our icon, so a hidden window could never be
        // brought back; it stays on screen.
        break;
    case TProp::Caption:
        w.setWindowTitle(to_qstring(form.Caption()));
        break;
    case TProp::Hint:
        w.setToolTip(form.ShowHint() ? to_qstring(form.Hint()) : QString());
        break;
    case TProp::Font:
        w.setFont(font_for(form.Font()));
        break;
    case TProp::Enabled:
        w.setEnabled(form.Enabled());
        break;
    case TProp::Parent:
    case TProp::State:
    case TProp::RowAdded:
        break;
    }
}

void QtDesktop::ApplyControl(TControl& control, QWidget& w, TProp what) {
    switch (what) {
    case TProp::Bounds:
        // The arrangement may compute a negative width for a very narrow window: shown as nothing.
        w.setGeometry(control.Left(), control.Top(), std::max(0, control.Width()),
                      std::max(0, control.Height()));
        break;
    case TProp::Visible:
        w.setVisible(control.Visible());
        break;
    case TProp::Caption:
        if (auto* b = qobject_cast<QPushButton*>(&w)) {
            b->setText(to_qstring(control.Caption()));
        } else if (auto* e = qobject_cast<QLineEdit*>(&w)) {
            QString text = to_qstring(control.Caption());
            // The field already shows what the user typed; setting it again would move the caret.
            if (e->text() != text) e->setText(text);
        } else if (auto* l = qobject_cast<QLabel*>(&w)) {
            l->setText(to_qstring(control.Caption()));
        } else if (auto* c = qobject_cast<QCheckBox*>(&w)) {
            c->setText(to_qstring(control.Caption()));
        } else if (auto* g = qobject_cast<QGroupBox*>(&w)) {
            g->setTitle(to_qstring(control.Caption()));
        }
        break;
    case TProp::RowAdded:
        if (auto* tree = qobject_cast<QTreeWidget*>(&w)) {
            if (auto* rows = dynamic_cast<TListView*>(&control)) {
                ++applying_;
                add_first_row(*rows, *tree);
                --applying_;
            }
        }
        break;
    case TProp::State:
        if (auto* c = qobject_cast<QCheckBox*>(&w)) {
            if (auto* check = dynamic_cast<TCheckBox*>(&control)) c->setChecked(check->Checked());
        } else if (auto* e = qobject_cast<QLineEdit*>(&w)) {
            if (auto* edit = dynamic_cast<TEdit*>(&control))
                e->setEchoMode(edit->PasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
        } else if (auto* tree = qobject_cast<QTreeWidget*>(&w)) {
            if (auto* rows = dynamic_cast<TListView*>(&control)) {
                ++applying_;
                show_list(*rows, *tree);
                --applying_;
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(&w)) {
            if (auto* list = dynamic_cast<TComboBox*>(&control)) {
                QStringList items;
                for (const std::string& item : list->Items()) items << to_qstring(item);
                QStringList shown;
                for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
                if (shown != items) {
                    combo->clear();
                    combo->addItems(items);
                }
                combo->setCurrentIndex(list->ItemIndex());
            }
        } else if (auto* bar = qobject_cast<QTabBar*>(&w)) {
            if (auto* strip = dynamic_cast<TTabControl*>(&control)) {
                const QSignalBlocker program_change(bar);
                QStringList tabs;
                for (const std::string& tab : strip->Tabs()) tabs << to_qstring(tab);
                QStringList shown;
                for (int i = 0; i < bar->count(); ++i) shown << bar->tabText(i);
                if (shown != tabs) {
                    while (bar->count() > 0) bar->removeTab(0);
                    for (const QString& tab : tabs) bar->addTab(tab);
                }
                bar->setCurrentIndex(strip->TabIndex());
            }
        }
        break;
    case TProp::Font:
        w.setFont(font_for(control.Font()));
        apply_color(w, control.Font().Color);
        break;
    case TProp::Enabled:
        w.setEnabled(control.Enabled());
        break;
    case TProp::Parent: {
        QWidget* parent = control.Parent() ? WidgetFor(control.Parent()->Handle()) : nullptr;
        w.setParent(parent);
        w.setVisible(control.Visible());
        break;
    }
    case TProp::Hint:
        break;
    }
}

// Our Left/Top/Width/Height are the outer rectangle. On X11 the frame belongs to the window
// manager and is known only once a window has been shown in it, so until then the client area
// is taken to be the whole rectangle.
void QtDesktop::ApplyFormBounds(TForm& form, QWidget& w) {
    ++applying_;
    int dx = frame_.left() + frame_.right();
    int dy = frame_.top() + frame_.bottom();
    w.setMinimumSize(std::max(0, form.MinWidth() - dx), std::max(0, form.MinHeight() - dy));
    // One request for position and size: two would let the window manager report the state
    // between them.
    w.setGeometry(form.Left() + frame_.left(), form.Top() + frame_.top(), std::max(1, form.Width() - dx),
                  std::max(1, form.Height() - dy));
    --applying_;
}

void QtDesktop::FormGeometryChanged(TForm& form, QWidget& w) {
    if (applying_ || terminating_ || !w.isVisible()) return;
    QRect client = w.geometry();
    QRect outer = w.frameGeometry();
    QMargins frame(client.left() - outer.left(), client.top() - outer.top(),
                   outer.right() - client.right(), outer.bottom() - client.bottom());
    if (frame != frame_) {
        // The window manager's frame has just become known: keep the outer rectangle the
        // program asked for, so a stored size does not grow by the frame on every run. The
        // client area inside it changed, so the form lays its controls out again.
        bool client_changed = frame.left() + frame.right() != frame_.left() + frame_.right() ||
                              frame.top() + frame.bottom() != frame_.top() + frame_.bottom();
        frame_ = frame;
        ApplyFormBounds(form, w);
        if (client_changed) run_guarded([&] { form.FrameChangedByDesktop(); });
        return;
    }
    if (outer == QRect(form.Left(), form.Top(), form.Width(), form.Height())) return;
    run_guarded([&] { form.BoundsChangedByDesktop(outer.x(), outer.y(), outer.width(), outer.height()); });
}

// A reparenting window manager puts its frame around the window where the program placed the
// window, so Qt reports no move or resize and the frame would be noticed only at the user's
// first move (which keeping the outer rectangle would then undo). Window managers that follow
// freedesktop.org's Extended Window Manager Hints announce the frame in _NET_FRAME_EXTENTS
// ("Application Window Properties" there).
bool QtDesktop::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (frame_extents_atom_ == 0 || type != "xcb_generic_event_t") return false;
    if (HotKeyEvent(message)) return true;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    auto* notify = static_cast<xcb_property_notify_event_t*>(message);
    if (notify->atom != frame_extents_atom_) return false;
    // Qt takes the new frame from this event after the filter; look once it has.
    WId window = notify->window;
    QTimer::singleShot(0, this, [this, window] { FrameExtentsChanged(window); });
    return false;
}

void QtDesktop::FrameExtentsChanged(WId window) {
    for (auto& entry : windows_) {
        auto* form = dynamic_cast<TForm*>(entry.second.control);
        QWidget* w = entry.second.widget.data();
        if (form && w && w->internalWinId() == window) {
            FormGeometryChanged(*form, *w);
            return;
        }
    }
}

void QtDesktop::FormCloseRequested(TForm& form) {
    if (terminating_) return;
    run_guarded([&] { form.Close(); });
}

void QtDesktop::FormKeyPressed(TForm& form, char key) {
    if (terminating_) return;
    run_guarded([&] { form.KeyPress(key); });
}

void QtDesktop::SetFocus(WindowHandle wnd) {
    if (QWidget* w = WidgetFor(wnd)) w->setFocus(Qt::OtherFocusReason);
}

WindowHandle QtDesktop::FocusedWindow() {
    QWidget* focused = QApplication::focusWidget();
    if (!focused) return 0;
    for (const auto& entry : windows_)
        if (entry.second.widget.data() == focused) return entry.first;
    return 0;
}

bool QtDesktop::StartsWithDesktop() { return autostart_entry_present(StartWithDesktopPlace(), exe_name_); }

bool QtDesktop::SetStartWithDesktop(bool on) {
    const std::string file = StartWithDesktopPlace();
    return on ? write_autostart_entry(file, exe_name_) : remove_autostart_entry(file, exe_name_);
}

bool QtDesktop::OpenUrl(const std::string& url) {
    const QUrl address(to_qstring(url), QUrl::StrictMode);
    if (!address.isValid()) return false;
    return QDesktopServices::openUrl(address);
}

std::string QtDesktop::StartWithDesktopPlace() {
    return autostart_entry_file(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

void QtDesktop::FrameSize(int& dx, int& dy) {
    dx = frame_.left() + frame_.right();
    dy = frame_.top() + frame_.bottom();
}

// ---------------------------------------------------------------- window services

long QtDesktop::GetWindowLong(WindowHandle wnd, int index) {
    if (index != GWL_EXSTYLE) return 0;
    auto it = ex_styles_.find(wnd);
    if (it != ex_styles_.end()) return it->second;
    // The application window carries the taskbar entry until told otherwise. Our forms are
    // tool windows and never have one, whatever this style says.
    return wnd == kApplicationWindow ? WS_EX_APPWINDOW : 0;
}

long QtDesktop::SetWindowLong(WindowHandle wnd, int index, long value) {
    long old = GetWindowLong(wnd, index);
    if (index == GWL_EXSTYLE) ex_styles_[wnd] = value;
    return old;
}

// Only the stacking part is used: position and size go through the framework's bounds.
bool QtDesktop::SetWindowPos(WindowHandle wnd, WindowHandle insert_after, int, int, int, int,
                             unsigned) {
    QWidget* w = WidgetFor(wnd);
    if (!w) return false;
    constexpr WindowHandle kNoTopmost = static_cast<WindowHandle>(-2);
    if (insert_after != HWND_TOPMOST && insert_after != kNoTopmost) return true;
    bool on_top = insert_after == HWND_TOPMOST;
    if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on_top) return true;
    bool shown = w->isVisible();
    ++applying_;
    w->setWindowFlag(Qt::WindowStaysOnTopHint, on_top);  // hides a shown window
    if (shown) show_form_window(*w, false);
    --applying_;
    return true;
}

bool QtDesktop::SetForegroundWindow(WindowHandle wnd) {
    QWidget* w = WidgetFor(wnd);
    if (!w) return false;
    if (w->isVisible()) {
        w->raise();
        w->activateWindow();
    }
    return true;
}

TPoint QtDesktop::CursorPos() {
    QPoint p = QCursor::pos();
    return TPoint{p.x(), p.y()};
}

int QtDesktop::TrackPopupMenu(TPopupMenu& menu, int x, int y) {
    QMenu m;
    for (size_t i = 0; i < menu.Items.size(); ++i) {
        QAction* a = m.addAction(to_qstring(menu.Items[i]->Caption()));
        a->setData(static_cast<int>(i));
        a->setEnabled(menu.Items[i]->Enabled);
    }
    QAction* chosen = m.exec(QPoint(x, y));
    return chosen ? chosen->data().toInt() : -1;
}

std::intptr_t QtDesktop::SendMessage(WindowHandle wnd, unsigned msg, std::uintptr_t w,
                                     std::intptr_t l) {
    return deliver_message(wnd, msg, w, l);
}

// ---------------------------------------------------------------- session end

bool QtDesktop::QueryEndSession() {
    session_query_accepted_ = false;
    TForm* form = Application ? Application->MainForm() : nullptr;
    if (!form) return true;
    std::intptr_t result = 0;
    run_guarded([&] { result = deliver_message(form->Handle(), WM_QUERYENDSESSION, 0, 0); });
    session_query_accepted_ = result != 0;
    return session_query_accepted_;
}

void QtDesktop::EndSession() {
    if (terminating_) return;
    if (!session_query_accepted_ && !QueryEndSession()) return;
    TForm* form = Application ? Application->MainForm() : nullptr;
    if (form) run_guarded([&] { deliver_message(form->Handle(), WM_ENDSESSION, 1, 0); });
    // A form that did not end the loop on WM_ENDSESSION still must not outlive the session.
    if (!terminating_) Terminate();
}

void QtDesktop::NewSessionEnd() {
    session_query_accepted_ = false;
    EndSession();
}

// The session manager's "save your data" step comes before a logout or shutdown; a form that
// refuses cancels the logout where the manager lets us. Each such step belongs to a new
// session end, and Qt says nothing when another program cancels one: it is asked afresh.
void QtDesktop::CommitDataRequested(QSessionManager& manager) {
    if (QueryEndSession()) return;
    if (manager.allowsInteraction()) {
        manager.cancel();
        manager.release();
    }
}

// The session manager's final "die" reaches Qt as a Quit event; so does any other platform
// request to quit. Both end the session for us instead of closing windows one by one.
bool QtDesktop::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit && !terminating_) {
        EndSession();
        return true;
    }
    // Ctrl+Tab and Ctrl+Shift+Tab step through a form's tabs wherever its focus is. Taken here,
    // before the focused control sees them: a key field would take them for its combination.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && !terminating_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && (key->modifiers() & Qt::ControlModifier) && !(key->modifiers() & Qt::AltModifier)) {
            QWidget* window = static_cast<QWidget*>(watched)->window();
            for (const auto& entry : windows_) {
                auto* form = dynamic_cast<TForm*>(entry.second.control);
                if (!form || entry.second.widget.data() != window) continue;
                const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
                bool stepped = false;
                run_guarded([&] { stepped = select_next_tab(*form, forward); });
                if (stepped) return true;
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// SIGTERM is how a shutdown without a session manager (systemd, a plain `kill`) asks a program
// to end; SIGINT (Ctrl+C in the terminal it was started from) and SIGHUP (that terminal
// closed) ask the same. Each is handled like a session end, with logoff and the settings
// written, on the GUI thread, through a self-pipe.
void QtDesktop::WatchTermSignal() {
    if (term_pipe[0] >= 0) return;
    if (::pipe2(term_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(term_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        while (::read(term_pipe[0], buf, sizeof buf) > 0) {
        }
        NewSessionEnd();
    });
    struct sigaction sa {};
    sa.sa_handler = on_term_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    // Started with nohup, or in the background of a script, the program was meant to outlive
    // its terminal: a signal that came ignored stays ignored.
    for (int signal_number : {SIGINT, SIGHUP}) {
        struct sigaction was {};
        if (::sigaction(signal_number, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        ::sigaction(signal_number, &sa, nullptr);
    }
}

// ---------------------------------------------------------------- work handed to the GUI thread

// The desktop object lives on the GUI thread, so a queued call to it runs there, from the loop.
void QtDesktop::PostCall(std::function<void()> fn) {
    QMetaObject::invokeMethod(
        this, [fn = std::move(fn)] { run_guarded([&] { fn(); }); }, Qt::QueuedConnection);
}

void QtDesktop::CallLater(int delay_ms, std::function<void()> fn) {
    QTimer::singleShot(delay_ms < 0 ? 0 : delay_ms, this, [fn = std::move(fn)] { run_guarded([&] { fn(); }); });
}
