// The clipboard watcher's state: the window after ours in the viewer chain and the last text read.
#pragma once

#include <string>

#include "platform/messages.h"

extern WindowHandle next_viewer;
extern int clip_reading;
extern std::string clip_text;

// Copies the clipboard's text into `out` while a change notice is handled; false when it did not.
bool read_clipboard_text(std::string& out);
