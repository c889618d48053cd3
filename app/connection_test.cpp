// The settings window's connection test. It runs beside the window on a manager connection of
// its own, as a dial does, so the window keeps answering while the PBX is looked for.
#include <cstdint>

#include "app/connection_test_run.h"
#include "platform/application.h"
#include "settings/profile_file.h"

void Program::TestConnection(TSettingsForm& form) {
    if (connection_test_ && connection_test_->Running()) return;
    std::int32_t port = 0;  // the window has checked it
    parse_int32(form.FieldOf("asterisk_port")->Value(), port);
    std::string user = form.FieldOf("user")->Value();
    if (user.empty()) user = default_of(*form.FieldOf("user")->setting, form.TextLanguage());
    connection_test_.reset();
    connection_test_ = std::make_unique<ConnectionTestRun>(form, form.FieldOf("asterisk_host")->Value(), port, user,
                                                           form.Secret->Text(),
                                                           SettingsFile());
}

void Program::EndConnectionTest() { connection_test_.reset(); }
