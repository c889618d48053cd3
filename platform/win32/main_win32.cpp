// The Windows program's entry point.
#include "app/entry.h"
#include "platform/win32/win32_api.h"

#include <cstdlib>
#include <string>
#include <vector>

// The C runtime has split the command line already, with the system's quoting rules.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::vector<std::string> args;
    for (int i = 1; i < __argc; ++i) args.emplace_back(__argv[i]);
    return telquorin_main(args);
}
