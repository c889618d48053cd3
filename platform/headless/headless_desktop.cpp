/*
 * Plays the desktop for the form framework without a screen: windows, focus, clipboard, tray
 * icons, hot keys and timers are plain data in one object. Controls report through CreateWindowFor
 * and ControlChanged, which keep a shown copy of each window's state. The simulated user actions
 * go the other way: they change focus or that copy where needed, then call the control or its
 * window inside run_guarded. Nothing runs in the background here, so posted calls and timers wait
 * until RunPosted, PumpUntil or FireTimers is called. Posted calls sit in a separate locked queue
 * that outlives Reset; the other state is used without a lock.
 */
#include "platform/headless/headless_desktop.h"

#include "platform/box_text.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/forms.h"
#include "platform/windows_clipboard.h"

// Built on first use, so callers need not care about the order of static initialisation. Reset
// assigns into this same object, which keeps references taken earlier valid.
HeadlessDesktop& headless() {
    static HeadlessDesktop instance;
    return instance;
}

Desktop& desktop() { return headless(); }

Keychain& keychain() { return headless().keychain; }

namespace {

// Outside the desktop object, which Reset() replaces while a worker may be posting.
struct PostQueue {
    // Held for every access to calls; posted is waited on with it.
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> calls;
};
PostQueue& post_queue() {
    static PostQueue queue;
    return queue;
}

}  // namespace

// May be called from any thread; fn itself runs later, on the thread that calls RunPosted. The
// notice is sent after the lock is released, so a woken waiter does not run straight into a held
// mutex.
void HeadlessDesktop::PostCall(std::function<void()> fn) {
    PostQueue& q = post_queue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.calls.push_back(std::move(fn));
    }
    q.posted.notify_all();
}

// Belongs on the thread that pumps: timers_ is not covered by the queue's mutex. The delay is a
// minimum, since the call runs only in the first RunPosted after it is due.
void HeadlessDesktop::CallLater(int delay_ms, std::function<void()> fn) {
    timers_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms), std::move(fn)});
}

// Runs one batch of posted calls, then the timers that are due, and tells whether anything ran.
// Only a posted call ends the wait early; a timer falling due does not, which is why PumpUntil
// waits in short slices.
bool HeadlessDesktop::RunPosted(int wait_ms) {
    PostQueue& q = post_queue();
    std::deque<std::function<void()>> calls;
    {
        std::unique_lock<std::mutex> lock(q.mutex);
        if (q.calls.empty() && wait_ms > 0)
            q.posted.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return !q.calls.empty(); });
        // Taking the whole batch lets the calls run without the lock. A call that posts another
        // would otherwise lock the mutex its own thread holds; as it is, the new call waits for
        // the next round.
        calls.swap(q.calls);
    }
    bool ran = !calls.empty();
    for (auto& call : calls) run_guarded([&] { call(); });
    // Read after the posted calls have run, so a timer with delay 0 set by one of them still runs
    // in this round.
    const auto now = std::chrono::steady_clock::now();
    // The due timers leave the list before any of them runs, because a callback may use CallLater
    // and so change timers_ during the walk. They run in the order they were set, not by due time.
    std::vector<Timer> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& t : due) run_guarded([&] { t.fn(); });
    return ran || !due.empty();
}

// The condition is tested before the clock, so one that already holds gives true even with a
// timeout of 0. False means the time ran out with the condition still unmet.
bool HeadlessDesktop::PumpUntil(const std::function<bool()>& done, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // With 50 ms left this waits at most 20, with 7 left at most 7. The short slice is what
        // lets a due timer, or a condition that changed without a posted call, be noticed soon.
        RunPosted(static_cast<int>(std::min<long long>(left.count(), 20)));
    }
    return true;
}

// Runs every pending timer now, however long its delay. The list is emptied first, so a timer set
// by one of these callbacks stays pending for a later call.
void HeadlessDesktop::FireTimers() {
    std::vector<Timer> all;
    all.swap(timers_);
    for (auto& t : all) run_guarded([&] { t.fn(); });
}

// Drops posted calls too, so work left from before cannot run against the fresh state. The queue
// is emptied under its lock because a worker may be posting at that moment. exe_name is copied out
// first, as the assignment overwrites every member.
void HeadlessDesktop::Reset() {
    {
        std::lock_guard<std::mutex> lock(post_queue().mutex);
        post_queue().calls.clear();
    }
    std::string exe = exe_name;
    *this = HeadlessDesktop();
    exe_name = exe;
}

// There is no waiting loop: the script stands for everything that happens while the loop runs, and
// this returns when the script does. If the program was terminated beforehand the script is
// skipped, but loop_ran is still set.
void HeadlessDesktop::RunMessageLoop() {
    loop_ran = true;
    if (loop_script && !terminated) loop_script();
}

namespace {

// The text as a box shows it, taken as UTF-8 like the Qt desktop's.
std::string shown(const std::string& text) {
    std::size_t cut = box_text_cut(text.data(), text.size());
    // A cut equal to the size means the text fits. Otherwise the three bytes added are the UTF-8
    // ellipsis, so the result can be longer than the cut itself.
    return cut == text.size() ? text : text.substr(0, cut) + "\xE2\x80\xA6";
}

}  // namespace

void HeadlessDesktop::ShowErrorBox(const std::string& caption, const std::string& text) {
    error_boxes.push_back({caption, shown(text), false});
}

// A fixed width per character instead of real font metrics, so a layout comes out the same on
// every machine.
int HeadlessDesktop::TextWidth(const TFont& font, const std::string& text) {
    int characters = 0;
    for (unsigned char byte : text) {
#if defined(_WIN32)
        (void)byte;
        ++characters;  // the ANSI code page: a byte is a character
#else
        characters += (byte & 0xC0) != 0x80;  // UTF-8: continuation bytes belong to the one before
#endif
    }
    // The default font, 11 high, gives (11 + 1) / 2 = 6 pixels per character and 7 in bold, so
    // "Hello" measures 30 or 35.
    const int per_character = (font.Height + 1) / 2 + ((font.Style & fsBold) ? 1 : 0);
    return characters * per_character;
}

// Questions go into the same list as the error boxes, marked by the third field, which
// ShowErrorBox sets to false. The answer is answer_yes whatever the default button is; the default
// is only recorded.
bool HeadlessDesktop::AskYesNo(const std::string& caption, const std::string& text, bool yes_is_default) {
    error_boxes.push_back({caption, shown(text), true, yes_is_default});
    return answer_yes;
}

void HeadlessDesktop::Click(TButton& b) {
    // The focus moves before the handler runs. If OnClick disables the button, ControlChanged then
    // finds the focus on it and passes it to the next control.
    if (b.HandleAllocated()) focus = b.Handle();
    run_guarded([&] { b.Click(); });
}

// The text replaces the whole content of the field; it is not appended. The shown copy is written
// here because TEdit::UserChangedText stores the text without telling the desktop.
void HeadlessDesktop::Type(TEdit& e, const std::string& text) {
    if (e.HandleAllocated()) {
        shown_[e.Handle()].text = text;
        focus = e.Handle();
    }
    run_guarded([&] { e.UserChangedText(text); });
}

void HeadlessDesktop::Toggle(TCheckBox& box) {
    // Worked out once, before the control is told, so that the shown copy and the control get the
    // same mark.
    const bool mark = !box.Checked();
    if (box.HandleAllocated()) {
        shown_[box.Handle()].checked = mark;
        focus = box.Handle();
    }
    run_guarded([&] { box.UserSetChecked(mark); });
}

void HeadlessDesktop::Choose(TComboBox& box, int i) {
    if (box.HandleAllocated()) {
        shown_[box.Handle()].item_index = i;
        focus = box.Handle();
    }
    run_guarded([&] { box.UserSelected(i); });
}

// Unlike Choose and ClickRow, this leaves the focus where it is.
void HeadlessDesktop::ChooseTab(TTabControl& strip, int i) {
    if (strip.HandleAllocated()) shown_[strip.Handle()].item_index = i;
    run_guarded([&] { strip.UserSelected(i); });
}

void HeadlessDesktop::PressCtrlTab(TForm& form, bool shift) {
    run_guarded([&] { select_next_tab(form, !shift); });
}

void HeadlessDesktop::ClickRow(TListView& list, int i) {
    if (list.HandleAllocated()) {
        shown_[list.Handle()].item_index = i;
        focus = list.Handle();
    }
    run_guarded([&] { list.UserSelected(i); });
}

// The row is selected first, and its handlers run, before it is reported as opened, just as the
// first click of a real double click selects.
void HeadlessDesktop::DoubleClickRow(TListView& list, int i) {
    ClickRow(list, i);
    run_guarded([&] { list.UserOpened(i); });
}

void HeadlessDesktop::RightClickRow(TListView& list, int i) {
    ClickRow(list, i);
    // The menu position is the recorded cursor, which has no tie to the row; set cursor beforehand
    // if the position matters.
    run_guarded([&] { list.UserContextMenu(i, cursor.X, cursor.Y); });
}

// Sends the key to the focused control first and to the form only if that control has no use for
// it. For example, Escape in an edit field goes to the form, and so does Enter in a list with no
// row selected.
void HeadlessDesktop::PressKey(TForm& form, char key) {
    // Checked with count first, since indexing the map with a focus of 0 would add an empty entry.
    TWinControl* focused = windows_.count(focus) ? windows_[focus] : nullptr;
    run_guarded([&] {
        if (auto* edit = dynamic_cast<TEdit*>(focused)) {
            // The return matters: TEdit::KeyPress hands an unchanged Enter on to its form by
            // itself, so falling through would give the form the key twice.
            if (key == '\r') return edit->KeyPress(key);
        } else if (auto* button = dynamic_cast<TButton*>(focused)) {
            if (key == '\r') return button->Click();
        } else if (auto* list = dynamic_cast<TListView*>(focused)) {
            if (key == '\r' && list->ItemIndex() >= 0) return list->UserOpened(list->ItemIndex());
        }
        form.KeyPress(key);
    });
}

// A handle without a window leaves the focus as it was. The viewers made by AddViewer are not in
// windows_, so they cannot take it.
void HeadlessDesktop::SetFocus(WindowHandle wnd) {
    if (windows_.count(wnd)) focus = wnd;
}

bool HeadlessDesktop::SetStartWithDesktop(bool on) {
    if (start_with_desktop_fails) return false;
    starts_with_desktop = on;
    return true;
}

// Moves the focus to the next sibling in tab order that is enabled and visible. With tab orders 0,
// 1, 2 and the middle control disabled, leaving 0 goes to 2. The search does not wrap round, so
// leaving the last control ends with no focus.
void HeadlessDesktop::PassFocusOn(TWinControl& from) {
    TWinControl* parent = from.Parent();
    focus = 0;
    if (!parent) return;
    std::vector<TWinControl*> order;
    for (TControl* c : parent->Controls()) {
        auto* w = dynamic_cast<TWinControl*>(c);
        // Labels and group boxes take no keyboard input, so they are not stops in the tab order.
        if (!w || !w->HandleAllocated() || dynamic_cast<TLabel*>(w) || dynamic_cast<TGroupBox*>(w)) continue;
        order.push_back(w);
    }
    // SetTabOrder does not renumber the siblings, so two controls may share a value. The stable
    // sort keeps those in the order they have in the parent's list.
    std::stable_sort(order.begin(), order.end(),
                     [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    const auto at = std::find(order.begin(), order.end(), &from);
    if (at == order.end()) return;
    for (auto it = at + 1; it != order.end(); ++it)
        if ((*it)->Enabled() && (*it)->Visible()) {
            focus = (*it)->Handle();
            return;
        }
}

void HeadlessDesktop::PressKeys(THotKey& field, const HotKey& key) {
    run_guarded([&] { field.UserPressed(key); });
}

// Goes straight to the field whatever holds the focus; PressKey is the way to follow the focus.
void HeadlessDesktop::PressEnter(TEdit& e) {
    run_guarded([&] { e.KeyPress('\r'); });
}

// Runs the item directly, without TPopupMenu::Popup and its check of Enabled. To go through that
// check, set menu_choice and let the program open the menu.
void HeadlessDesktop::ChooseMenuItem(TMenuItem& item) {
    run_guarded([&] { item.Click(); });
}

void HeadlessDesktop::UserSetBounds(TForm& f, int l, int t, int w, int h) {
    // Reported as asked, even below the minimum size: the form itself keeps that.
    if (f.HandleAllocated()) {
        // The copy takes the user's size before the form hears of it. With a minimum width of 300
        // and 200 asked for, the copy holds 200 until the form reports its corrected bounds
        // through ControlChanged, which writes 300. In the other order the 200 would stay.
        ShownWindow& shown = shown_[f.Handle()];
        shown.left = l;
        shown.top = t;
        shown.width = std::max(w, 0);
        shown.height = std::max(h, 0);
    }
    run_guarded([&] { f.BoundsChangedByDesktop(l, t, w, h); });
}

void HeadlessDesktop::MoveToScreenWithDpi(TForm& f, int new_dpi) {
    const int old_dpi = dpi;
    dpi = new_dpi;
    if (!f.HandleAllocated() || new_dpi == old_dpi) return;
    // Going from 96 to 144 turns a width of 400 into 600. Multiplying before dividing keeps the
    // fraction until the end, where it is cut: 101 from 96 to 120 gives 126.
    auto scale = [&](int v) { return v * new_dpi / old_dpi; };
    UserSetBounds(f, f.Left(), f.Top(), scale(f.Width()), scale(f.Height()));
    // Both halves of WParam carry the new value, so 144 is sent as 0x00900090. LParam is 0, so a
    // handler has no suggested rectangle to read; the new size was already reported above.
    Send(f.Handle(), WM_DPICHANGED, static_cast<std::uintptr_t>(new_dpi) * 0x10001u, 0);
}

void HeadlessDesktop::UserClose(TForm& f) {
    run_guarded([&] { f.Close(); });
}

// Delivers to the program's windows inside run_guarded. SendMessage is the one that also knows the
// simulated clipboard viewers.
std::intptr_t HeadlessDesktop::Send(WindowHandle wnd, unsigned msg, std::uintptr_t w,
                                    std::intptr_t l) {
    std::intptr_t result = 0;
    run_guarded([&] { result = deliver_message(wnd, msg, w, l); });
    return result;
}

WindowHandle HeadlessDesktop::CreateWindowFor(TWinControl& control) {
    if (on_create_window) on_create_window(control);
    // The counter is shared with AddViewer, so a window and a viewer cannot have the same handle.
    WindowHandle h = next_handle_++;
    windows_[h] = &control;
    ShownWindow& shown = shown_[h];
    shown.form = dynamic_cast<TForm*>(&control) != nullptr;
    // The copy is filled by Show directly because TWinControl::Handle stores the handle only after
    // this returns. Until then HandleAllocated is false and ControlChanged would ignore the
    // control.
    for (TProp what : {TProp::Bounds, TProp::Caption, TProp::Visible, TProp::Enabled, TProp::Font, TProp::State})
        Show(shown, control, what);
    return h;
}

// Must run while the control still has its handle: Handle() on a control without one would create
// a window. DestroyWindowTree keeps to this by clearing the handle after the call. The focus is
// dropped here, not passed to a sibling.
void HeadlessDesktop::DestroyWindowFor(TWinControl& control) {
    if (focus == control.Handle()) focus = 0;
    windows_.erase(control.Handle());
    shown_.erase(control.Handle());
    if (control.Handle() == number_taker) number_taker = 0;  // as a window's end closes its listener
}

void HeadlessDesktop::ControlChanged(TControl& control, TProp what) {
    auto* win = dynamic_cast<TWinControl*>(&control);
    if (!win || !win->HandleAllocated()) return;
    auto shown = shown_.find(win->Handle());
    // A control can still hold a handle from before a Reset. No entry is found for it then, and
    // the change goes unrecorded.
    if (shown != shown_.end()) Show(shown->second, control, what);
    if (what == TProp::Enabled && !control.Enabled() && focus == win->Handle()) PassFocusOn(*win);
}

void HeadlessDesktop::Show(ShownWindow& shown, const TControl& control, TProp what) {
    switch (what) {
        case TProp::Bounds:
            shown.left = control.Left();
            shown.top = control.Top();
            // A control may compute a negative size; it is shown as 0.
            shown.width = std::max(control.Width(), 0);
            shown.height = std::max(control.Height(), 0);
            break;
        case TProp::Caption:
            shown.text = control.Caption();
            break;
        case TProp::Visible:
            shown.visible = control.Visible();
            break;
        case TProp::Enabled:
            shown.enabled = control.Enabled();
            break;
        case TProp::Font:
            shown.font = control.Font();
            break;
        case TProp::State:
            if (auto* box = dynamic_cast<const TCheckBox*>(&control)) shown.checked = box->Checked();
            if (auto* edit = dynamic_cast<const TEdit*>(&control)) shown.password_char = edit->PasswordChar();
            if (auto* box = dynamic_cast<const TComboBox*>(&control)) {
                shown.items = box->Items();
                shown.item_index = box->ItemIndex();
            }
            if (auto* strip = dynamic_cast<const TTabControl*>(&control)) {
                shown.items = strip->Tabs();
                shown.item_index = strip->TabIndex();
            }
            if (auto* list = dynamic_cast<const TListView*>(&control)) {
                shown.columns = list->Columns();
                shown.rows = list->Rows();
                shown.item_index = list->ItemIndex();
                // Counts how often a list was shown anew as a whole. RowAdded leaves the count
                // alone, so a rise after adding one row tells that the list was redrawn entirely.
                ++shown.list_shown_whole;
            }
            break;
        case TProp::RowAdded:
            if (auto* list = dynamic_cast<const TListView*>(&control)) {
                shown.rows = list->Rows();
                shown.item_index = list->ItemIndex();
            }
            break;
        // Neither is part of the shown copy.
        case TProp::Hint:
        case TProp::Parent:
            break;
    }
}

// The pointer leads into shown_, so it must not be kept past the end of the window or a Reset. A
// handle without a window gives null.
const HeadlessDesktop::ShownWindow* HeadlessDesktop::Shown(WindowHandle wnd) const {
    auto it = shown_.find(wnd);
    return it == shown_.end() ? nullptr : &it->second;
}

long HeadlessDesktop::GetWindowLong(WindowHandle wnd, int index) {
    if (index != GWL_EXSTYLE) return 0;
    // The application window reports this style until the program stores another. The count check
    // tells "not set yet" from a stored 0.
    if (wnd == kApplicationWindow && !ex_styles.count(wnd)) return WS_EX_APPWINDOW;
    return ex_styles[wnd];
}

long HeadlessDesktop::SetWindowLong(WindowHandle wnd, int index, long value) {
    // Read before storing, since the caller gets the previous value back, as on Windows.
    long old = GetWindowLong(wnd, index);
    if (index == GWL_EXSTYLE) ex_styles[wnd] = value;
    return old;
}

bool HeadlessDesktop::SetWindowPos(WindowHandle wnd, WindowHandle insert_after, int x, int y,
                                   int cx, int cy, unsigned flags) {
    // Recorded even for a handle without a window. The position and size stay in this record only
    // and do not reach the shown copy.
    window_pos_calls.push_back({wnd, insert_after, x, y, cx, cy, flags});
    auto shown = shown_.find(wnd);
    if (shown == shown_.end()) return true;
    // The Windows value that takes a window out of the topmost group. Any other insert_after
    // leaves the topmost mark as it was.
    constexpr WindowHandle kNoTopmost = static_cast<WindowHandle>(-2);
    if (insert_after == HWND_TOPMOST || insert_after == kNoTopmost)
        shown->second.topmost = insert_after == HWND_TOPMOST;
    return true;
}

bool HeadlessDesktop::SetForegroundWindow(WindowHandle wnd) {
    foreground_calls.push_back(wnd);
    return true;
}

int HeadlessDesktop::TrackPopupMenu(TPopupMenu& menu, int x, int y) {
    // Captions and enabled states are copied as the menu opens, at the same index as in Items, so
    // later changes to the items do not alter the record.
    MenuShown shown{{}, x, y, {}};
    for (TMenuItem* item : menu.Items) {
        shown.captions.push_back(item->Caption());
        shown.enabled.push_back(item->Enabled);
    }
    menus_shown.push_back(shown);
    int choice = menu_choice;
    // A choice serves one menu; the next one counts as dismissed unless menu_choice is set again.
    // Popup checks the range of the index.
    menu_choice = -1;
    return choice;
}

// ---------------------------------------------------------------- code pages

namespace {

// Bytes 0x80 to 0xFF of code page 437 and bytes 0x80 to 0x9F of Windows-1252 (0xA0 to 0xFF are
// Latin-1 there) as Unicode; the five bytes that Windows-1252 leaves free map to themselves.
const char16_t kOem437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
const char16_t kAnsi1252C1[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

enum class CodePage { Ansi, Oem };

// Byte 0x82 becomes U+00E9 in the OEM page and U+201A in the ANSI page. The comparisons also keep
// the table indexes in range: up to 127 for one, up to 31 for the other.
char16_t to_unicode(unsigned char c, CodePage cp) {
    if (c < 0x80) return c;
    if (cp == CodePage::Oem) return kOem437High[c - 0x80];
    return c < 0xA0 ? kAnsi1252C1[c - 0x80] : c;
}

// Searches the upper half of the page for the character. U+20AC is found at 0x80 in the ANSI page
// but nowhere in the OEM page, where it becomes '?'. A character made of a surrogate pair becomes
// two of them.
char from_unicode(char16_t u, CodePage cp) {
    if (u < 0x80) return static_cast<char>(u);
    for (unsigned c = 0x80; c <= 0xFF; ++c)
        if (to_unicode(static_cast<unsigned char>(c), cp) == u) return static_cast<char>(c);
    return '?';
}

// Text data ends at its first NUL, as the programs that read it see it.
std::u16string decode(const std::string& data, unsigned format) {
    std::u16string text;
    if (format == CF_UNICODETEXT) {
        // Reads little-endian pairs, so the bytes E9 00 give U+00E9; an odd last byte is ignored.
        // The casts to unsigned char stop a byte above 0x7F from being sign-extended into the
        // upper half.
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
            char16_t u = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                               static_cast<unsigned char>(data[i + 1]) << 8);
            if (u == 0) break;
            text += u;
        }
        return text;
    }
    for (char c : data) {
        if (c == '\0') break;
        text += to_unicode(static_cast<unsigned char>(c), format == CF_OEMTEXT ? CodePage::Oem : CodePage::Ansi);
    }
    return text;
}

// Adds no terminating NUL; GetClipboardData appends it.
std::string encode(const std::u16string& text, unsigned format) {
    std::string data;
    for (char16_t u : text) {
        if (format == CF_UNICODETEXT) {
            data += static_cast<char>(u & 0xFF);
            data += static_cast<char>(u >> 8);
        } else {
            data += from_unicode(u, format == CF_OEMTEXT ? CodePage::Oem : CodePage::Ansi);
        }
    }
    return data;
}

bool is_text_format(unsigned format) {
    return format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT;
}

}  // namespace

// ---------------------------------------------------------------- clipboard

void HeadlessDesktop::ClipboardChanged(std::map<unsigned, ClipboardFormat> formats) {
    clipboard_ = std::move(formats);
    // Blocks handed out for the old content end here: GlobalLock gives null for their handles, and
    // pointers it returned earlier are no longer valid.
    clipboard_blocks_.clear();
    // Only the head of the chain is told, and each viewer passes the notice on. The new content is
    // already in place, because a viewer may read it while handling the notice.
    if (viewer_head_) run_guarded([&] { SendMessage(viewer_head_, WM_DRAWCLIPBOARD, 0, 0); });
}

void HeadlessDesktop::CopyText(const std::string& ansi) { ClipboardChanged({{CF_TEXT, {ansi}}}); }

// As on Windows: the copy replaces the clipboard's content, and the viewers hear of it.
bool HeadlessDesktop::PutTextOnClipboard(const std::string& text) {
    // Fails while another window holds the clipboard. The Copy functions do not look at the holder
    // and always replace the content.
    if (clipboard_holder_ != 0) return false;
    CopyText(text);
    return true;
}

void HeadlessDesktop::CopyOemText(const std::string& oem) { ClipboardChanged({{CF_OEMTEXT, {oem}}}); }

void HeadlessDesktop::CopyUnicodeText(const std::u16string& text) {
    ClipboardChanged({{CF_UNICODETEXT, {encode(text, CF_UNICODETEXT)}}});
}

// The bytes do not matter; the point is content without any text format, so asking for text finds
// nothing.
void HeadlessDesktop::CopyPicture() { ClipboardChanged({{CF_BITMAP, {"BM"}}}); }

// The format is offered, so IsClipboardFormatAvailable says yes, yet GetClipboardData returns 0.
void HeadlessDesktop::CopyTextThatCannotBeRendered() { ClipboardChanged({{CF_TEXT, {"", false}}}); }

void HeadlessDesktop::CopyTextWith(const std::string& ansi,
                                   const std::map<std::string, std::string>& registered) {
    std::map<unsigned, ClipboardFormat> formats{{CF_TEXT, {ansi}}};
    // Registering the name here gives the same number the program gets for it, whichever of the
    // two asks first.
    for (const auto& [name, bytes] : registered) formats[RegisterClipboardFormat(name.c_str())] = {bytes};
    ClipboardChanged(std::move(formats));
}

bool HeadlessDesktop::CopyMarkedSecret() { return windows_copy_marked_secret(*this); }

bool HeadlessDesktop::ReadCopiedText(std::string& text) { return windows_read_clipboard_text(*this, text); }

void HeadlessDesktop::HoldClipboardOpen(WindowHandle by) { clipboard_holder_ = by; }

void HeadlessDesktop::ReleaseClipboard() { clipboard_holder_ = 0; }

// Numbers follow the order of registration: 0xC000 for the first name, 0xC001 for the second. A
// repeated name gets its old number, and names are compared exactly, including case. 0 means a
// null or empty name.
unsigned HeadlessDesktop::RegisterClipboardFormat(const char* name) {
    if (!name || !*name) return 0;
    for (size_t i = 0; i < registered_formats_.size(); ++i)
        if (registered_formats_[i] == name) return 0xC000 + static_cast<unsigned>(i);
    registered_formats_.push_back(name);
    return 0xC000 + static_cast<unsigned>(registered_formats_.size() - 1);
}

bool HeadlessDesktop::IsClipboardFormatAvailable(unsigned format) {
    if (clipboard_.count(format)) return true;
    // Any text format can be made from any other.
    if (!is_text_format(format)) return false;
    for (unsigned f : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT})
        if (clipboard_.count(f)) return true;
    return false;
}

bool HeadlessDesktop::OpenClipboard(WindowHandle) {
    // Counts refused attempts as well, so retries can be seen.
    ++clipboard_open_calls;
    if (ClipboardOpen()) return false;
    clipboard_open_by_program_ = true;
    return true;
}

bool HeadlessDesktop::CloseClipboard() {
    // Ends only the program's own opening; a holder set by HoldClipboardOpen stays until
    // ReleaseClipboard.
    if (!clipboard_open_by_program_) return false;
    clipboard_open_by_program_ = false;
    return true;
}

ClipboardHandle HeadlessDesktop::HandOut(std::string bytes) {
    ClipboardHandle h = next_block_++;
    clipboard_blocks_[h] = std::move(bytes);
    return h;
}

ClipboardHandle HeadlessDesktop::GetClipboardData(unsigned format) {
    if (!clipboard_open_by_program_) return 0;  // only the window that opened it may read
    auto offered = clipboard_.find(format);
    if (offered == clipboard_.end() && is_text_format(format)) {
        // Unicode is tried first because converting from it starts with the full text. OEM byte
        // 0x82 asked for as CF_TEXT is decoded to U+00E9 and encoded as 0xE9.
        for (unsigned f : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}) {
            auto source = clipboard_.find(f);
            if (source == clipboard_.end()) continue;
            if (!source->second.rendered) return 0;
            return HandOut(encode(decode(source->second.data, f), format) + std::string(2, '\0'));
        }
    }
    if (offered == clipboard_.end() || !offered->second.rendered) return 0;
    // Two zero bytes end the data for both one-byte and UTF-16 readers.
    return HandOut(offered->second.data + std::string(2, '\0'));
}

const char* HeadlessDesktop::GlobalLock(ClipboardHandle h) {
    auto block = clipboard_blocks_.find(h);
    if (block == clipboard_blocks_.end()) return nullptr;
    // Locks and unlocks are counted over all blocks together; a value above 0 after reading means
    // an unlock is owed.
    ++clipboard_locks;
    return block->second.c_str();
}

void HeadlessDesktop::GlobalUnlock(ClipboardHandle h) {
    if (clipboard_blocks_.count(h) && clipboard_locks > 0) --clipboard_locks;
}

// ---------------------------------------------------------------- viewer chain

WindowHandle HeadlessDesktop::SetClipboardViewer(WindowHandle wnd) {
    WindowHandle previous = viewer_head_;
    viewer_head_ = wnd;
    // The new viewer gets this notice before the call returns, so it does not yet know which
    // window follows it and cannot pass the notice on. The older viewers therefore do not hear of
    // a newcomer.
    SendMessage(wnd, WM_DRAWCLIPBOARD, 0, 0);
    return previous;
}

bool HeadlessDesktop::ChangeClipboardChain(WindowHandle wnd, WindowHandle next) {
    if (!wnd) return false;
    // The head leaves without a notice; anyone else is unlinked by its predecessor, which the
    // notice reaches along the chain.
    if (viewer_head_ == wnd)
        viewer_head_ = next;
    else if (viewer_head_)
        SendMessage(viewer_head_, WM_CHANGECBCHAIN, wnd, static_cast<std::intptr_t>(next));
    return true;
}

std::intptr_t HeadlessDesktop::SendMessage(WindowHandle wnd, unsigned msg, std::uintptr_t w,
                                           std::intptr_t l) {
    if (viewers_.count(wnd)) return ViewerProc(wnd, msg, w, l);
    return deliver_message(wnd, msg, w, l);
}

std::intptr_t HeadlessDesktop::ViewerProc(WindowHandle wnd, unsigned msg, std::uintptr_t w,
                                          std::intptr_t l) {
    Viewer& v = viewers_[wnd];
    v.notices.push_back({msg, w, l});
    if (msg == WM_DRAWCLIPBOARD && v.next) {
        SendMessage(v.next, msg, w, l);
    } else if (msg == WM_CHANGECBCHAIN) {
        // In a chain A, B, C where B leaves, A gets B in w and C in l, sees that B is its next and
        // links to C. A viewer whose next is another window passes the notice on until the
        // predecessor is reached.
        if (w == v.next)
            v.next = static_cast<WindowHandle>(l);
        else if (v.next)
            SendMessage(v.next, msg, w, l);
    }
    return 0;
}

WindowHandle HeadlessDesktop::AddViewer() {
    WindowHandle wnd = next_handle_++;
    // The entry must exist before SetClipboardViewer, whose first notice would otherwise go to
    // deliver_message instead of ViewerProc.
    viewers_[wnd];
    WindowHandle next = SetClipboardViewer(wnd);
    viewers_[wnd].next = next;
    return wnd;
}

// The viewer leaves the chain but keeps its entry, so its notices can still be counted.
void HeadlessDesktop::RemoveViewer(WindowHandle viewer) {
    ChangeClipboardChain(viewer, viewers_[viewer].next);
}

// Includes the notice received on joining, so a viewer just added already counts 1.
int HeadlessDesktop::ChangeNoticesOf(WindowHandle viewer) {
    int n = 0;
    for (const Notice& notice : viewers_[viewer].notices) n += notice.msg == WM_DRAWCLIPBOARD;
    return n;
}

// ---------------------------------------------------------------- notification area

bool HeadlessDesktop::ShellNotifyIcon(unsigned message, const NotifyIconData& data) {
    // Recorded before any check, so refused calls show up as well.
    notify_calls.push_back({message, data});
    if (data.cbSize != sizeof(NotifyIconData)) return false;
    auto icon = std::find_if(tray_icons.begin(), tray_icons.end(), [&](const TrayIcon& i) {
        return i.wnd == data.hWnd && i.id == data.uID;
    });
    if (message == NIM_ADD) {
        if (icon != tray_icons.end()) return false;
        tray_icons.push_back({data.hWnd, data.uID, 0, 0, ""});
        // Set anew because push_back may move the elements. An added icon then goes through the
        // same flag handling as a modified one.
        icon = tray_icons.end() - 1;
    } else if (icon == tray_icons.end()) {
        return false;
    }
    if (message == NIM_DELETE) {
        tray_icons.erase(icon);
        return true;
    }
    if (message != NIM_ADD && message != NIM_MODIFY) return false;
    if (data.uFlags & NIF_MESSAGE) icon->callback_message = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) icon->icon = data.hIcon;
    // The length is bounded because a text that fills the array has no NUL at its end.
    if (data.uFlags & NIF_TIP) icon->tip.assign(data.szTip, strnlen(data.szTip, sizeof data.szTip));
    if (data.uFlags & NIF_INFO) {
        balloons.push_back({std::string(data.szInfoTitle, strnlen(data.szInfoTitle, sizeof data.szInfoTitle)),
                            std::string(data.szInfo, strnlen(data.szInfo, sizeof data.szInfo)), data.dwInfoFlags});
    }
    return true;
}

// ---------------------------------------------------------------- numbers handed over

bool HeadlessDesktop::HandOverNumber(const std::string& number) {
    if (!number_taker || !windows_.count(number_taker)) return false;
    CopyDataStruct data;
    data.dwData = kNumberCopyData;
    data.cbData = static_cast<std::uint32_t>(number.size());
    // Points into the caller's string and is valid only during Send; a handler that needs the
    // number later must copy it. The size given does not count a terminating NUL.
    data.lpData = number.data();
    const std::size_t replied_before = replies.size();
    std::intptr_t result = Send(number_taker, WM_COPYDATA, 0, reinterpret_cast<std::intptr_t>(&data));
    // As with SendMessage: an early reply is the answer, whatever the handler returns later.
    if (replies.size() > replied_before) result = replies[replied_before];
    return result != 0;
}

bool HeadlessDesktop::ShowRunningCopy() {
    if (!number_taker || !windows_.count(number_taker)) return false;
    CopyDataStruct data;
    data.dwData = kShowWindowCopyData;
    // Only the handler's return value counts here; early replies are not looked at, unlike in the
    // two hand-over functions.
    return Send(number_taker, WM_COPYDATA, 0, reinterpret_cast<std::intptr_t>(&data)) != 0;
}

bool HeadlessDesktop::HandOverDialSelection() {
    if (!number_taker || !windows_.count(number_taker)) return false;
    CopyDataStruct data;
    data.dwData = kDialSelectionCopyData;
    const std::size_t replied_before = replies.size();
    std::intptr_t result = Send(number_taker, WM_COPYDATA, 0, reinterpret_cast<std::intptr_t>(&data));
    if (replies.size() > replied_before) result = replies[replied_before];
    return result != 0;
}

bool HeadlessDesktop::AcceptNumbers(WindowHandle form) {
    // One window at a time takes numbers. The place becomes free when DestroyWindowFor removes
    // that window.
    if (!can_accept_numbers || number_taker) return false;
    number_taker = form;
    return true;
}

bool HeadlessDesktop::TrayMouse(unsigned mouse_message) {
    if (tray_icons.empty() || !tray_icons[0].callback_message) return false;
    // A copy, since the handler may remove or add icons while the message is being handled. Only
    // the first icon gets mouse messages.
    const TrayIcon icon = tray_icons[0];
    Send(icon.wnd, icon.callback_message, icon.id, static_cast<std::intptr_t>(mouse_message));
    return true;
}

bool HeadlessDesktop::ClickNotice() {
    // A balloon stays in the list after the click, so it can be clicked again.
    if (balloons.empty()) return false;
    return TrayMouse(NIN_BALLOONUSERCLICK);
}

// ---------------------------------------------------------------- the key and the selection

bool HeadlessDesktop::RegisterHotKey(WindowHandle wnd, int id, const HotKey& key) {
    if (keys_need_desktop_shortcut) return false;
    for (const HotKey& taken : hot_keys_taken)
        if (taken == key) return false;
    // A key can have one owner, and a window cannot use an id twice. To change the key behind an
    // id, unregister it first.
    for (const HotKeyRegistration& r : hot_keys)
        if (r.key == key || (r.wnd == wnd && r.id == id)) return false;
    hot_keys.push_back({wnd, id, key});
    return true;
}

bool HeadlessDesktop::UnregisterHotKey(WindowHandle wnd, int id) {
    for (auto it = hot_keys.begin(); it != hot_keys.end(); ++it)
        if (it->wnd == wnd && it->id == id) {
            hot_keys.erase(it);
            return true;
        }
    return false;
}

bool HeadlessDesktop::PressHotKey(const HotKey& key) {
    for (const HotKeyRegistration& r : hot_keys)
        if (r.key == key) {
            // Copied because the handler may unregister the key, which erases the entry that r
            // refers to.
            const HotKeyRegistration pressed = r;
            Send(pressed.wnd, WM_HOTKEY, static_cast<std::uintptr_t>(pressed.id), 0);
            return true;
        }
    return false;
}

// The answer comes through PostCall, so done does not run inside this call but in a later
// RunPosted. With holds_selection_reads set it waits for AnswerSelectionReads as well.
void HeadlessDesktop::ReadSelectedText(std::function<void(bool has_text, const std::string& text)> done) {
    held_selection_reads_.push_back(std::move(done));
    if (!holds_selection_reads) AnswerSelectionReads();
}

void HeadlessDesktop::AnswerSelectionReads() {
    std::vector<std::function<void(bool, const std::string&)>> held;
    held.swap(held_selection_reads_);
    for (auto& done : held) {
        // The selection is taken when the read is answered, not when it was asked for. The posted
        // call carries its own copy, so a later change does not reach it.
        const bool has_text = has_selection;
        const std::string text = has_text ? selection : std::string();
        PostCall([done = std::move(done), has_text, text] { done(has_text, text); });
    }
}

// ---------------------------------------------------------------- session end

bool HeadlessDesktop::EndSession(bool another_program_refuses) {
    // The handles are collected first, because a handler may create or destroy windows and so
    // change windows_ during the walk. Forms with a parent are left out.
    std::vector<WindowHandle> forms;
    for (const auto& [wnd, control] : windows_)
        if (dynamic_cast<TForm*>(control) && !control->Parent()) forms.push_back(wnd);
    std::vector<WindowHandle> asked;
    bool ends = true;
    for (WindowHandle wnd : forms) {
        asked.push_back(wnd);
        if (!Send(wnd, WM_QUERYENDSESSION, 0, 0)) {
            ends = false;
            break;
        }
    }
    if (another_program_refuses) ends = false;
    // Only the forms that were asked hear the outcome. If the second of three refuses, the first
    // two get WM_ENDSESSION with 0 and the third gets nothing. TForm::DefaultHandler ends the
    // program only when the value is not 0.
    for (WindowHandle wnd : asked) Send(wnd, WM_ENDSESSION, ends ? 1 : 0, 0);
    return ends;
}
