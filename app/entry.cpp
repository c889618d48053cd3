#include "app/entry.h"

#include "app/program.h"
#include "calls/pbx_config.h"
#include "capture/dial_link.h"
#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/socket_api.h"
#include "settings/settings.h"
#include "texts/catalogue.h"
#include "telquorin_version.h"

std::string version_text() {
    return "Telquorin " + std::to_string(TELQUORIN_VERSION_MAJOR) + "." + std::to_string(TELQUORIN_VERSION_MINOR) + "\n";
}

std::string usage_text() {
    return "Usage: telquorin [--dial NUMBER | LINK | NUMBER | --dial-selection]\n"
           "\n"
           "Dials the copied telephone number through an Asterisk PBX from the notification area.\n"
           "Without arguments it starts, or shows the window of the copy that runs already.\n"
           "\n"
           "  --dial NUMBER   dial NUMBER (digits, blanks, - . ( ) / and a leading +)\n"
           "  LINK            a tel:, callto: or sip: link, as a browser passes it on\n"
           "  NUMBER          the same as --dial NUMBER\n"
           "  --pbx-config    print the manager account for manager.conf on the PBX that\n"
           "                  these settings need, with filters that pass only this desk's\n"
           "                  calls, and exit (the secret is not printed)\n"
           "  --dial-selection\n"
           "                  dial the number in the text selected now, as the hotkey does\n"
           "  --help, -h      show this text and exit\n"
           "  --version       show the version and exit\n"
           "\n"
           "A copy that runs already dials the number (link_action=fill only fills it in).\n"
           "The settings are in the file beside the program, named after it with .INI.\n";
}

// The address the PBX sees this computer at is the one the system sends from towards it; with
// no address set, or a name that does not resolve, the block asks the admin to fill it in.
std::string this_pc_address(const std::string& host, int port, bool look_up_names) {
    if (host.empty()) return std::string();
    bool numeric = host.find(':') != std::string::npos;  // IPv6
    if (!numeric) {
        numeric = true;
        for (char c : host) numeric = numeric && ((c >= '0' && c <= '9') || c == '.');
    }
    if (!numeric && !look_up_names) return std::string();
    std::string this_pc;
    std::vector<SocketAddress> found;
    std::string error_text;
    if (socket_lookup(host, port, found, error_text) != SocketLookup::Found ||
        !socket_local_address_towards(found.front(), this_pc))
        return std::string();
    // A link-local IPv6 address carries its interface ("fe80::1%eth0"), which the PBX does not.
    return this_pc.substr(0, this_pc.find('%'));
}

std::string pbx_config_text(const std::string& ini_path) {
    const s_cfg cfg = load_settings(ini_path);
    return pbx_config_block(cfg, ini_path, this_pc_address(cfg.asterisk_host, cfg.asterisk_port, true));
}

bool command_line_question(const std::string& exe_name, const std::vector<std::string>& args, std::string& answer) {
    if (args.size() != 1) return false;
    if (args[0] == "--help" || args[0] == "-h") answer = usage_text();
    else if (args[0] == "--version") answer = version_text();
    else if (args[0] == "--pbx-config") answer = pbx_config_text(settings_file_name(exe_name));
    else return false;
    return true;
}

int telquorin_main(const std::vector<std::string>& args) {
    std::string answer;
    if (command_line_question(desktop().ExeName(), args, answer)) {
        desktop().ShowCommandLineText(answer);
        return 0;
    }
    // The desktop's own shortcut for the key: the running copy reads the selection, or this start
    // does once it stands.
    const bool dial_selection = args.size() == 1 && args[0] == "--dial-selection";
    if (dial_selection && desktop().HandOverDialSelection()) return 0;
    // A start with a number (a clicked link) serves the program that already runs and ends at
    // once; so does a plain start, which shows that program's window: one icon, one program.
    const DialLink link = dial_selection ? DialLink{} : dial_link_from_args(args);
    if (link.given && !link.usable) {
        // No program runs here yet: the box speaks the language of the settings it would read.
        const Language language = language_of(load_settings(settings_file_name(desktop().ExeName())).language);
        desktop().ShowErrorBox("Telquorin", link_refusal_text(link, language));
        return 0;
    }
    if (link.usable && desktop().HandOverNumber(link.number)) return 0;
    if (!link.given && !dial_selection && desktop().ShowRunningCopy()) return 0;

    TApplication app;  // frees the form when the run is over
    try {
        app.Initialize();
        app.SetTitle("Telquorin");
        // Goes before the application, which then frees the window.
        Program program(app);
        desktop().AcceptNumbers(program.Form->Handle());
        if (link.usable) run_guarded([&] { program.TakeLinkNumber(link.number); });
        if (dial_selection) run_guarded([&] { program.DialSelection(); });
        app.Run();
    } catch (const Exception& e) {
        app.ShowException(e);
    } catch (...) {
        // Anything that is not the framework's own exception reaches the user as an empty box.
        app.ShowException(Exception(""));
    }
    return 0;
}
