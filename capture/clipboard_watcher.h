// The clipboard viewer chain as one window takes part in it: joining, the change notices and
// the chain's changes that reach that window, and leaving.
#pragma once

#include <string>

#include "platform/messages.h"

class ClipboardWatcher {
public:
    // Puts `self` into the chain. The registration's own change notice arrives inside this
    // call, while the next viewer is still unknown, so it is passed on to no one.
    void Join(WindowHandle self);
    // Leaves the chain, handing the next viewer over.
    void Leave(WindowHandle self);

    // For a change notice: copies the clipboard's text into Text(); false when there was no text
    // to read (a picture, files, an empty clipboard, or another window holding it) and when the
    // copy asks clipboard monitors to leave it alone (a password manager's secret) or is the
    // desktop's own transient copy of a selection: then nothing is read.
    bool ReadText();
    // Passes a change notice on to the next viewer, whatever it brought: the viewers behind us
    // depend on it.
    void PassOn(const TMessage& change_notice);
    // A window leaves the chain: the next viewer changes, or the notice goes on to it.
    void ChainChanged(TMessage& Message);

    const std::string& Text() const { return text_; }
    WindowHandle NextViewer() const { return next_viewer_; }

private:
    WindowHandle next_viewer_ = 0;
    std::string text_;  // the clipboard's text as last read
};
