// The main window: the number field, the show/hide and dial buttons, the profile buttons and the
// tray menu of the design. It lays itself out, keeps its DPI and shows what the program tells it;
// what the user asks for (dial, a number handed over, the window closed) goes to the program as
// the events below.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/form1_design.h"

constexpr int row_height = 20;  // height of the field and of every button, at 96 DPI
// Room beside a profile button's caption, at 96 DPI: the button's frame and a little air.
constexpr int profile_button_margin = 16;
// The narrowest number field the one-row layout keeps, at 96 DPI: about a dozen digits.
constexpr int min_field_width = 80;

// The outer rectangle of the window, as the settings file keeps it.
struct WindowPlace {
    int left = 0, top = 0, width = 0, height = 0;
};

// The main form of the design, with its behaviour as a window.
class TForm1 : public TForm1Design {
public:
    explicit TForm1(TComponent* AOwner);
    ~TForm1() override;

    // --- what the user asks for; the program answers ---
    std::function<void()> OnDialRequest;         // the dial button, or Enter in the field
    std::function<void()> OnNumberChanged;       // the field's number changed
    std::function<void(TMessage&)> OnClipboardChange;  // WM_DRAWCLIPBOARD
    std::function<void(TMessage&)> OnClipboardChain;   // WM_CHANGECBCHAIN
    std::function<void(TMessage&)> OnCopyData;         // WM_COPYDATA from another start
    std::function<void(TMessage&)> OnHotKey;           // WM_HOTKEY: a registered key was pressed
    std::function<void()> OnShown;                     // the hidden window was shown

    void SetVisible(bool v) override;

    // --- layout and visibility ---
    // Places the window where the settings keep it and arranges it; `one_row` is
    // horizontal_layout.
    void ApplyWindowPos(const WindowPlace& place, bool one_row);
    WindowPlace StoreWindowPos() const;
    // Arranges the controls in one row (horizontal_layout) or two.
    void ArrangeInOneRow(bool one_row);
    void FormResize(TObject* Sender);
    // The layout's pixel figures are those of a 96-DPI screen; Scaled gives one for the screen
    // the window stands on. ScaleTo takes a new DPI (the start, a move to another screen) and
    // arranges the window again.
    int Scaled(int pixels_at_96) const;
    void ScaleTo(int dpi);
    // The field's left edge: its designed one, or further right where the show/hide or dial
    // caption needs a wider button column on this screen. FitButtonCaptions applies it after
    // the captions changed.
    int ButtonColumn() const;
    void FitButtonCaptions();
    int Dpi() const { return dpi_; }
    void Button1Click(TObject* Sender);
    // Whether the close request being answered comes from the end of the user's session.
    bool SessionEnding() const { return session_ending_; }

    // --- profile buttons ---
    // One button per label, in profile order, the first one selected; the old ones go.
    void CreateProfileButtons(const std::vector<std::string>& labels);
    void ProfileButtonClick(TObject* Sender);
    // A profile button's width on this screen: its label as drawn in bold (the selected look,
    // the wider one) and the margin.
    int ProfileButtonWidth(const std::string& label) const;
    int TelCount() const { return static_cast<int>(profile_labels_.size()); }

    // --- the number field ---
    // Shows `text` in the field as the program's, not the user's, change; `typed` says whether
    // it counts as typed (a link's number) or as copied.
    void ShowNumber(const std::string& text, bool typed);
    bool NumberTyped() const { return number_typed_; }
    // Grey while a dial runs, so clicks made meanwhile cannot queue calls.
    void SetDialEnabled(bool enabled);
    void Edit1Change(TObject* Sender);
    void Edit1KeyPress(TObject* Sender, char& Key);
    void Dispatch(TMessage& Message) override;

    std::string tel_to;            // the number to dial; empty while there is none
    int tel_selected = 0;          // 1-based selected profile, 0 for none
    TButton* tel_buttons[3] = {};  // the profile buttons, in profile order; owned by the form

private:
    int dpi_ = 96;
    int field_left_ = 0;           // the field's designed left edge, at 96 DPI
    int showhide_font_96_ = 0;     // Button1's designed font height, at 96 DPI
    bool one_row_ = false;         // horizontal_layout
    std::vector<std::string> profile_labels_;
    bool session_ending_ = false;  // the close request comes from the end of the user's session
    bool setting_field_ = false;   // the program, not the user, is changing the field
    bool number_typed_ = false;    // the field's number was typed, not copied
};

// The main form while the program runs (null otherwise).
extern TForm1* Form1;
