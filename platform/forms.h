// Our small form framework: components with an owner, controls with their state, buttons, an
// edit field, menus, image lists and the form. Every state change is forwarded to the linked
// desktop (desktop.h), which shows it; user input comes back as calls on these classes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/messages.h"

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// Owns the components created with it as owner and frees them, newest first, when it goes.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int i) const { return components_[static_cast<size_t>(i)]; }

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;  // a set of TFontStyle bits
enum class TFontPitch { fpDefault, fpFixed, fpVariable };
using TColor = unsigned;  // 0x00BBGGRR
constexpr TColor clRed = 0x0000FF;
constexpr TColor clWindowText = 0x80000008;
constexpr TColor clBtnFace = 0x8000000F;

struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = 11;  // character height in pixels
    TColor Color = clWindowText;
    TFontPitch Pitch = TFontPitch::fpDefault;
    TFontStyles Style = 0;
    bool operator==(const TFont& o) const {
        return Name == o.Name && Height == o.Height && Color == o.Color && Pitch == o.Pitch &&
               Style == o.Style;
    }
    bool operator!=(const TFont& o) const { return !(*this == o); }
};

class TWinControl;

// What changed on a control, so a desktop updates only that.
// State: what a control of its kind shows beyond its caption (a check box's mark, an edit
// field's password character). RowAdded: a list view got one row on top and may have lost rows
// at its end (TListView::AddFirstRow), which a desktop shows without drawing the rest anew.
enum class TProp { Bounds, Visible, Enabled, Caption, Font, Hint, Parent, State, RowAdded };

// A control: position, size, caption, visibility, enabled state and font. Setters store the
// value and tell the desktop; a setter given the current value does nothing.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    virtual void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    virtual void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    virtual void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    virtual void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int l, int t, int w, int h);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool v);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v);

    const TFont& Font() const { return font_; }
    void SetFont(const TFont& f);
    // Replaces the whole style set (bold alone, or nothing).
    void SetFontStyle(TFontStyles s);

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* p);

    // Tells the desktop about a change (no-op while the control has no window).
    void Changed(TProp what);

protected:
    // Called by SetCaption after storing; TEdit raises OnChange here.
    virtual void CaptionChanged() {}
    std::string caption_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;

private:
    friend class TWinControl;
    bool enabled_ = true;
    TFont font_;
    TWinControl* parent_ = nullptr;
};

// A control with a window of its own on the desktop: created on first request of Handle().
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    WindowHandle Handle();
    bool HandleAllocated() const { return handle_ != 0; }
    int TabOrder() const { return tab_order_; }
    void SetTabOrder(int v) { tab_order_ = v; }
    const std::vector<TControl*>& Controls() const { return children_; }
    // Gives the control the keyboard focus (once it has a window).
    void SetFocus();
    // Whether the control has the keyboard focus now.
    bool Focused();

    // The control whose window is `h`, or null.
    static TWinControl* FindControl(WindowHandle h);

private:
    friend class TControl;
    void DestroyWindowTree();
    WindowHandle handle_ = 0;
    int tab_order_ = 0;
    std::vector<TControl*> children_;
};

class TButton : public TWinControl {
public:
    using TWinControl::TWinControl;
    TNotifyEvent OnClick;
    // A press of the button, by the user or the program.
    void Click();
};

// A one-line edit field. Text is the caption; OnChange runs only when the text really changes,
// whether the program or the user changed it.
class TEdit : public TWinControl {
public:
    using TWinControl::TWinControl;
    TNotifyEvent OnChange;
    const std::string& Text() const { return Caption(); }
    void SetText(const std::string& v) { SetCaption(v); }
    // The desktop reports what the user typed; the desktop already shows it.
    void UserChangedText(const std::string& v);
    // Shown in place of every character when not 0 (a password); the text itself is unchanged.
    char PasswordChar() const { return password_char_; }
    void SetPasswordChar(char c);
    // A key that changes no text; the desktops report Enter, as '\r'.
    std::function<void(TObject* Sender, char& Key)> OnKeyPress;
    // Runs OnKeyPress; a key it leaves as it was goes on to the form the field stands on.
    void KeyPress(char key);

protected:
    void CaptionChanged() override;

private:
    char password_char_ = 0;
};

class TMenuItem : public TComponent {
public:
    using TComponent::TComponent;
    TNotifyEvent OnClick;
    const std::string& Caption() const { return caption_; }
    // A change while the program runs reaches desktops that keep a copy of the menu.
    void SetCaption(const std::string& v);
    // Shown greyed and not to be chosen while false; read when the menu opens.
    bool Enabled = true;
    void SetEnabled(bool v);
    void Click();

private:
    std::string caption_;
};

class TPopupMenu : public TComponent {
public:
    using TComponent::TComponent;
    std::vector<TMenuItem*> Items;  // owned through the component tree
    // Runs the menu at screen coordinates; a chosen item's OnClick runs before this returns.
    void Popup(int X, int Y);
};

class TIcon : public TObject {
public:
    IconHandle Handle() const { return handle_; }
    void SetHandle(IconHandle h) { handle_ = h; }

private:
    IconHandle handle_ = 0;
};

// A list of same-sized pictures. Only its count and the handles of its images matter here.
class TImageList : public TComponent {
public:
    using TComponent::TComponent;
    int Count() const { return static_cast<int>(images_.size()); }
    void Add(IconHandle h) { images_.push_back(h); }
    // Copies image i into `icon`; false when i is out of range.
    bool GetIcon(int i, TIcon& icon) const;

private:
    std::vector<IconHandle> images_;
};

enum class TBorderStyle { bsSizeToolWin };

class TForm;

// What a form needs of the application that owns it: the application sits above the forms,
// so they know it only as this. A form finds it among its owners.
class TFormHost {
public:
    virtual TForm* MainForm() const = 0;
    // Ends the message loop.
    virtual void Terminate() = 0;
    // The form is going away; the host forgets it.
    virtual void FormDestroyed(TForm* f) = 0;

protected:
    ~TFormHost() = default;
};

// A top-level window. Left/Top/Width/Height are the outer rectangle; the client area is that
// less the desktop's frame. The minimum outer size holds on every size change.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    void SetBounds(int l, int t, int w, int h) override;
    void SetVisible(bool v) override;

    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int v);
    void SetClientHeight(int v);
    int MinWidth() const { return min_width_; }
    int MinHeight() const { return min_height_; }
    void SetConstraints(int min_width, int min_height);

    bool ShowHint() const { return show_hint_; }
    void SetShowHint(bool v);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& v);

    TNotifyEvent OnResize;
    TNotifyEvent OnCreate;
    TCloseQueryEvent OnCloseQuery;
    // Enter ('\r') and Escape ('\x1b') that no control of the form took, as a dialog box gets
    // them: the desktops report these two keys only.
    std::function<void(TObject* Sender, char& Key)> OnKeyPress;
    void KeyPress(char key);

    // Every message to the form's window runs through WindowProc; by default that is WndProc,
    // which hands it to Dispatch. A hook replaces WindowProc and passes messages on.
    TWndMethod WindowProc;
    virtual void WndProc(TMessage& m);
    virtual void Dispatch(TMessage& m);
    virtual void DefaultHandler(TMessage& m);
    // Sends a message through WindowProc and returns its result.
    std::intptr_t Perform(unsigned msg, std::uintptr_t w, std::intptr_t l);

    // Asks OnCloseQuery; true when the form may close.
    bool CloseQuery();
    // A close request: asks, then hides the form and, for the main form of the application that
    // owns it, ends the message loop.
    void Close();

    // The desktop reports a size or position the user (or window manager) gave the window; a
    // size below the minimum is held at the minimum.
    void BoundsChangedByDesktop(int l, int t, int w, int h);
    // The desktop reports that the frame around the window changed size while the outer
    // rectangle stayed (a window manager's frame becomes known only once the window is shown).
    void FrameChangedByDesktop();
    // Runs OnCreate; the application calls it once the constructor has finished.
    void DoCreate();

private:
    bool show_hint_ = false;
    std::string hint_;
    int min_width_ = 0, min_height_ = 0;
};
