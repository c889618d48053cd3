#include "capture/clipboard_watcher.h"

#include "app/telquorin_unit1.h"

WindowHandle next_viewer = 0;
int clip_reading = 0;
std::string clip_text;

bool read_clipboard_text(std::string&) { return false; }

void TForm1::FormCreate(TObject*) {}

void TForm1::Dispatch(TMessage& Message) { TForm1Design::Dispatch(Message); }

void TForm1::WMDrawClipboard(TMessage&) {}

void TForm1::WMChangeCBChain(TMessage&) {}

void TForm1::LeaveClipboardChain() {}
