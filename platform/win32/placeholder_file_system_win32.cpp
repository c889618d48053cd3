// PLACEHOLDER until the Windows file-system functions arrive: lets the Windows build link.
// Remove together with its line in CMakeLists.txt.
#include <windows.h>

#include "platform/file_system.h"

bool move_file_no_replace(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), 0) != FALSE;
}
