#include "tray/call_notices.h"

#include "platform/desktop.h"

void CallNotices::Tell(const std::string& text, bool missed, std::function<void()> on_click) {
    if (shown_ >= kAtOnce) {
        ++(missed ? held_missed_ : held_rang_);
        return;
    }
    show_(text, std::move(on_click));
    if (shown_++ > 0) return;
    std::weak_ptr<int> alive = alive_;
    desktop().CallLater(gap_ms, [this, alive] {
        if (alive.lock()) GapEnds();
    });
}

void CallNotices::GapEnds() {
    shown_ = 0;
    if (held_rang_ == 0 && held_missed_ == 0) return;
    const unsigned rang = held_rang_, missed = held_missed_;
    held_rang_ = held_missed_ = 0;
    // The burst may go on: the summary's notice starts a gap of its own.
    summary_(rang, missed);
}
