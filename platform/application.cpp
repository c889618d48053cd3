/*
 * Keeps the main form and the terminated flag, and leaves the message loop, error box and handles
 * to the desktop layer.
 */
#include "platform/application.h"

#include "platform/desktop.h"

TApplication* Application = nullptr;

TApplication::TApplication() : TComponent(nullptr) { Application = this; }

TApplication::~TApplication() {
    // The forms go first, while the application object is still whole.
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
    // A later application object may have taken the pointer over; it then stays.
    if (Application == this) Application = nullptr;
}

std::string TApplication::ExeName() const { return desktop().ExeName(); }

WindowHandle TApplication::Handle() const { return desktop().ApplicationWindow(); }

IconHandle TApplication::Icon() const { return desktop().ApplicationIcon(); }

void TApplication::Run() {
    if (ShowMainForm && main_form_) main_form_->SetVisible(true);
    // After a Terminate during form creation the loop is never entered.
    if (!terminated_) desktop().RunMessageLoop();
}

void TApplication::Terminate() {
    terminated_ = true;
    desktop().Terminate();
}

void TApplication::ShowException(const Exception& e) { desktop().ShowErrorBox(title_, e.Message); }

void TApplication::FormDestroyed(TForm* f) {
    // Keeps Run off a deleted form; the next CreateForm fills the place.
    if (main_form_ == f) main_form_ = nullptr;
}
