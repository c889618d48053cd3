#include "app/entry.h"

#include "app/main_form.h"
#include "capture/dial_link.h"
#include "platform/application.h"
#include "platform/desktop.h"

int telquorin_main(const std::vector<std::string>& args) {
    // A start with a number (a clicked link) serves the program that already runs and ends at
    // once; plain starts are never turned away.
    const DialLink link = dial_link_from_args(args);
    if (link.given && !link.usable) {
        desktop().ShowErrorBox("Telquorin", link.refused);
        return 0;
    }
    if (link.usable && desktop().HandOverNumber(link.number)) return 0;

    TApplication app;  // frees the form when the run is over
    try {
        app.Initialize();
        app.SetTitle("Telquorin");
        app.CreateForm(Form1);
        if (Form1) {
            desktop().AcceptNumbers(Form1->Handle());
            if (link.usable) run_guarded([&] { Form1->TakeLinkNumber(link.number); });
        }
        app.Run();
    } catch (const Exception& e) {
        app.ShowException(e);
    } catch (...) {
        // Anything that is not the framework's own exception reaches the user as an empty box.
        app.ShowException(Exception(""));
    }
    return 0;
}
