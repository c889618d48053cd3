// Writing the changed settings back at exit.
#pragma once

// Writes the window geometry and the changed general settings when save_settings is on.
// Raises EIniFileException when the file system refuses a write.
void write_settings();
