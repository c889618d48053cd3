// How the desktops hand window messages and user input to the framework. Apart from the forms
// and the application, since it needs both and neither needs it.
#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/forms.h"

std::intptr_t deliver_message(WindowHandle wnd, unsigned msg, std::uintptr_t w, std::intptr_t l) {
    if (auto* form = dynamic_cast<TForm*>(TWinControl::FindControl(wnd))) return form->Perform(msg, w, l);
    return 0;
}

void run_guarded(void (*fn)(void*), void* data) {
    try {
        fn(data);
    } catch (const Exception& e) {
        if (Application) Application->ShowException(e);
    } catch (...) {
        if (Application) Application->ShowException(Exception(""));
    }
}
