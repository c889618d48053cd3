#include "app/entry.h"

#include "app/main_form.h"
#include "platform/application.h"

int telquorin_main() {
    TApplication app;  // frees the form when the run is over
    try {
        app.Initialize();
        app.SetTitle("Telquorin");
        app.CreateForm(Form1);
        app.Run();
    } catch (const Exception& e) {
        app.ShowException(e);
    } catch (...) {
        // Anything that is not the framework's own exception reaches the user as an empty box.
        app.ShowException(Exception(""));
    }
    return 0;
}
