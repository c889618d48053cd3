#include "platform/forms.h"

#include <algorithm>
#include <map>

#include "platform/desktop.h"

namespace {

std::map<WindowHandle, TWinControl*>& window_map() {
    static std::map<WindowHandle, TWinControl*> map;
    return map;
}

// The application that owns a form, directly or through its owners; null for a form of its own.
TFormHost* host_of(const TComponent* c) {
    for (TComponent* o = c->Owner(); o; o = o->Owner())
        if (auto* host = dynamic_cast<TFormHost*>(o)) return host;
    return nullptr;
}

template <class T>
void erase_one(std::vector<T*>& v, T* item) {
    auto it = std::find(v.begin(), v.end(), item);
    if (it != v.end()) v.erase(it);
}

}  // namespace

// ---------------------------------------------------------------- TComponent

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    // Each child takes itself off this list as it goes.
    while (!components_.empty()) delete components_.back();
    if (owner_) erase_one<TComponent>(owner_->components_, this);
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
    if (parent_) erase_one<TControl>(parent_->children_, this);
}

void TControl::SetBounds(int l, int t, int w, int h) {
    if (l == left_ && t == top_ && w == width_ && h == height_) return;
    left_ = l;
    top_ = t;
    width_ = w;
    height_ = h;
    Changed(TProp::Bounds);
}

void TControl::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    Changed(TProp::Visible);
}

void TControl::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    Changed(TProp::Enabled);
}

void TControl::SetCaption(const std::string& v) {
    if (v == caption_) return;
    caption_ = v;
    Changed(TProp::Caption);
    CaptionChanged();
}

void TControl::SetFont(const TFont& f) {
    if (f == font_) return;
    font_ = f;
    Changed(TProp::Font);
}

void TControl::SetFontStyle(TFontStyles s) {
    TFont f = font_;
    f.Style = s;
    SetFont(f);
}

void TControl::SetParent(TWinControl* p) {
    if (p == parent_) return;
    if (parent_) erase_one<TControl>(parent_->children_, this);
    parent_ = p;
    if (parent_) {
        auto* self = dynamic_cast<TWinControl*>(this);
        // Like a control dropped on a form, it comes last in the tab order of its new parent.
        if (self) {
            int siblings = 0;
            for (TControl* c : parent_->children_) siblings += dynamic_cast<TWinControl*>(c) ? 1 : 0;
            self->tab_order_ = siblings;
        }
        parent_->children_.push_back(this);
        // A control placed on a form that is already on screen gets its window now.
        if (self && parent_->HandleAllocated()) self->Handle();
    }
}

void TControl::Changed(TProp what) {
    auto* self = dynamic_cast<TWinControl*>(this);
    if (self && self->HandleAllocated()) desktop().ControlChanged(*this, what);
}

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    DestroyWindowTree();
    // Children outlive us briefly (their owner frees them later): they must not reach back.
    for (TControl* c : children_) c->parent_ = nullptr;
    children_.clear();
}

void TWinControl::DestroyWindowTree() {
    for (TControl* c : children_) {
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyWindowTree();
    }
    if (handle_) {
        desktop().DestroyWindowFor(*this);
        window_map().erase(handle_);
        handle_ = 0;
    }
}

WindowHandle TWinControl::Handle() {
    if (handle_) return handle_;
    if (Parent()) Parent()->Handle();
    if (handle_) return handle_;  // the parent's creation made ours
    handle_ = desktop().CreateWindowFor(*this);
    if (handle_) window_map()[handle_] = this;
    for (TControl* c : std::vector<TControl*>(children_)) {
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->Handle();
    }
    return handle_;
}

void TWinControl::SetFocus() {
    if (HandleAllocated()) desktop().SetFocus(handle_);
}

bool TWinControl::Focused() { return HandleAllocated() && desktop().FocusedWindow() == handle_; }

TWinControl* TWinControl::FindControl(WindowHandle h) {
    auto it = window_map().find(h);
    return it == window_map().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- TButton, TEdit, menus

void TButton::Click() {
    if (OnClick) OnClick(this);
}

void TEdit::CaptionChanged() {
    if (OnChange) OnChange(this);
}

void TEdit::UserChangedText(const std::string& v) {
    if (v == caption_) return;
    caption_ = v;  // the desktop shows it already; writing it back would move the caret
    CaptionChanged();
}

void TEdit::SetPasswordChar(char c) {
    if (c == password_char_) return;
    password_char_ = c;
    Changed(TProp::State);
}

void TMenuItem::SetCaption(const std::string& v) {
    if (v == caption_) return;
    caption_ = v;
    if (auto* menu = dynamic_cast<TPopupMenu*>(Owner())) desktop().MenuChanged(*menu);
}

void TMenuItem::SetEnabled(bool v) {
    if (v == Enabled) return;
    Enabled = v;
    if (auto* menu = dynamic_cast<TPopupMenu*>(Owner())) desktop().MenuChanged(*menu);
}

void TMenuItem::Click() {
    if (OnClick) OnClick(this);
}

void TPopupMenu::Popup(int X, int Y) {
    int chosen = desktop().TrackPopupMenu(*this, X, Y);
    // A greyed item cannot be chosen; a desktop that still reports it is not obeyed.
    if (chosen >= 0 && chosen < static_cast<int>(Items.size()) && Items[static_cast<size_t>(chosen)]->Enabled)
        Items[static_cast<size_t>(chosen)]->Click();
}

void TEdit::KeyPress(char key) {
    const char pressed = key;
    if (OnKeyPress) OnKeyPress(this, key);
    if (key != pressed || !key) return;
    for (TWinControl* p = Parent(); p; p = p->Parent())
        if (auto* form = dynamic_cast<TForm*>(p)) {
            form->KeyPress(key);
            return;
        }
}

bool TImageList::GetIcon(int i, TIcon& icon) const {
    if (i < 0 || i >= Count()) return false;
    icon.SetHandle(images_[static_cast<size_t>(i)]);
    return true;
}

// ---------------------------------------------------------------- TForm

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
    visible_ = false;
    WindowProc = TWndMethod::Of<TForm, &TForm::WndProc>(this);
}

TForm::~TForm() {
    if (TFormHost* host = host_of(this)) host->FormDestroyed(this);
}

void TForm::SetConstraints(int min_width, int min_height) {
    min_width_ = min_width;
    min_height_ = min_height;
    SetBounds(left_, top_, width_, height_);
}

void TForm::SetBounds(int l, int t, int w, int h) {
    w = std::max(w, min_width_);
    h = std::max(h, min_height_);
    bool resized = w != width_ || h != height_;
    TControl::SetBounds(l, t, w, h);
    if (resized && OnResize) OnResize(this);
}

void TForm::BoundsChangedByDesktop(int l, int t, int w, int h) {
    // A window manager may ignore the minimum size it was given; the form keeps it anyway and
    // has the desktop show the corrected size.
    int kept_w = std::max(w, min_width_);
    int kept_h = std::max(h, min_height_);
    bool resized = kept_w != width_ || kept_h != height_;
    left_ = l;
    top_ = t;
    width_ = kept_w;
    height_ = kept_h;
    if (kept_w != w || kept_h != h) Changed(TProp::Bounds);
    if (resized && OnResize) OnResize(this);
}

// The client area is what the controls are laid out in: it changed with the frame, so the
// resize event runs as for any other change of it.
void TForm::FrameChangedByDesktop() {
    if (OnResize) OnResize(this);
}

void TForm::SetVisible(bool v) {
    if (v) Handle();
    TControl::SetVisible(v);
}

int TForm::ClientWidth() const {
    int dx = 0, dy = 0;
    desktop().FrameSize(dx, dy);
    return width_ - dx;
}

int TForm::ClientHeight() const {
    int dx = 0, dy = 0;
    desktop().FrameSize(dx, dy);
    return height_ - dy;
}

void TForm::SetClientWidth(int v) {
    int dx = 0, dy = 0;
    desktop().FrameSize(dx, dy);
    SetWidth(v + dx);
}

void TForm::SetClientHeight(int v) {
    int dx = 0, dy = 0;
    desktop().FrameSize(dx, dy);
    SetHeight(v + dy);
}

void TForm::SetShowHint(bool v) {
    if (v == show_hint_) return;
    show_hint_ = v;
    Changed(TProp::Hint);
}

void TForm::SetHint(const std::string& v) {
    if (v == hint_) return;
    hint_ = v;
    Changed(TProp::Hint);
}

void TForm::WndProc(TMessage& m) { Dispatch(m); }

void TForm::Dispatch(TMessage& m) { DefaultHandler(m); }

void TForm::DefaultHandler(TMessage& m) {
    // The session ends only once every program has agreed, so the loop ends on WM_ENDSESSION;
    // a cancelled shutdown leaves the program running.
    if (m.Msg == WM_QUERYENDSESSION) {
        m.Result = CloseQuery() ? 1 : 0;
    } else if (m.Msg == WM_ENDSESSION) {
        TFormHost* host = host_of(this);
        if (m.WParam && host) host->Terminate();
    } else if (HandleAllocated()) {
        m.Result = desktop().DefWindowProc(Handle(), m.Msg, m.WParam, m.LParam);
    }
}

std::intptr_t TForm::Perform(unsigned msg, std::uintptr_t w, std::intptr_t l) {
    TMessage m;
    m.Msg = msg;
    m.WParam = w;
    m.LParam = l;
    if (WindowProc) WindowProc(m);
    return m.Result;
}

bool TForm::CloseQuery() {
    bool can_close = true;
    if (OnCloseQuery) OnCloseQuery(this, can_close);
    return can_close;
}

void TForm::Close() {
    if (!CloseQuery()) return;
    SetVisible(false);
    TFormHost* host = host_of(this);
    if (host && host->MainForm() == this) host->Terminate();
}

void TForm::KeyPress(char key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

void TForm::DoCreate() {
    if (OnCreate) OnCreate(this);
}
