// The notices of calls at the icon, under a burst. A queue's overflow or a dialler ringing every
// phone gave two notices per call, each pushing the last away before it could be read: within a
// gap after a call's first notice only a few are shown, and the rest are told as one at its end.
#pragma once

#include <functional>
#include <memory>
#include <string>

class CallNotices {
public:
    static constexpr unsigned kAtOnce = 4;  // two calls, each ringing and missed
    // Shows a notice at the icon; `on_click` runs when the user clicks it.
    using Show = std::function<void(const std::string& text, std::function<void()> on_click)>;
    // The one notice for the held ones: {calls that rang, calls missed} → its text and its click.
    using Summary = std::function<void(unsigned rang, unsigned missed)>;

    CallNotices(Show show, Summary summary) : show_(std::move(show)), summary_(std::move(summary)) {}

    // A call's notice: shown, or held and counted while a gap has shown kAtOnce already.
    void Tell(const std::string& text, bool missed, std::function<void()> on_click);

    int gap_ms = 3000;  // the gap after a first notice, on the desktop's timer

private:
    void GapEnds();

    Show show_;
    Summary summary_;
    unsigned shown_ = 0;  // in the current gap; none while no gap runs
    unsigned held_rang_ = 0, held_missed_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for the timer, which may outlive us
};
