// The headless program: starts, writes its start-up log lines, takes a close request and ends.
// Useful on a machine without a display, and as the smallest check that a build works.
#include "app/entry.h"
#include "app/main_form.h"
#include "platform/exe_path.h"
#include "platform/headless/headless_desktop.h"

int main(int, char** argv) {
    headless().exe_name = exe_path_as_started(argv[0]);
    headless().loop_script = [] {
        run_guarded([] {
            if (Form1) Form1->Close();
        });
    };
    return telquorin_main();
}
