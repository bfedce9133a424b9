#include "app/recording.h"

#include "pc/timing.h"

Recording::Recording(render::FrameSchedule& schedule, render::FrameSink& sink, KeyScript& keys)
    : schedule_(schedule), sink_(sink), keys_(keys), progress_(schedule.frameCount()) {}

// The frames are composed straight into frame_'s buffers, which saves copying the PC's.
bool Recording::wantsImage(const pc::VirtualPc&, uint64_t) const {
    return false;
}

void Recording::retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) {
    if (!schedule_.done() && schedule_.nextRetrace() == image.retrace) {
        display::composeFrame(pc, frame_, sink_.wantsPictures());
        addScheduledFrame();
    }
    keys_.atRetrace(pc, image.retrace);
    if (image.retrace >= schedule_.last()) pc.requestStop();
}

void Recording::recordScreenLeft(const pc::VirtualPc& pc, ScreenLeft how) {
    if (how == ScreenLeft::Held && !schedule_.done()) display::composeFrame(pc, pc.composeImage(), frame_);
    while (!schedule_.done()) {
        if (how == ScreenLeft::Blinking) display::composeFrameAt(pc, schedule_.nextRetrace(), frame_);
        addScheduledFrame();
    }
}

void Recording::addScheduledFrame() {
    const uint64_t retrace = schedule_.nextRetrace();
    sink_.addFrame(frame_, {schedule_.frame(), (retrace - schedule_.first()) * pc::dotsPerFrame, retrace});
    schedule_.advance();
    progress_.update(schedule_.frame());
}
