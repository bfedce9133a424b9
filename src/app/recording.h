#pragma once
// A headless run recorded into a sink, as render and export write it: the frames the
// schedule picks go to the sink as the PC composes them, the keys of --press reach the PC
// at their retraces, a progress line follows the frames, and the run stops after the
// schedule's last retrace.
#include <cstdint>

#include "app/key_names.h"
#include "app/progress_line.h"
#include "display/frame.h"
#include "render/frame_schedule.h"
#include "render/frame_sink.h"

// How the screen a show left at its exit goes on: as it stood at the exit, or blinking, the
// cursor and the blinking characters going on and off retrace by retrace as on the monitor.
enum class ScreenLeft { Held, Blinking };

class Recording : public pc::PcObserver {
public:
    // All three outlive the recording.
    Recording(render::FrameSchedule& schedule, render::FrameSink& sink, KeyScript& keys);

    bool wantsImage(const pc::VirtualPc& pc, uint64_t retrace) const override;
    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) override;

    // After a show that exited: the screen it left, which the monitor goes on showing, in
    // each frame the schedule has left.
    void recordScreenLeft(const pc::VirtualPc& pc, ScreenLeft how);
    void clearProgress() { progress_.clear(); }

private:
    // Hands frame_ to the sink as the schedule's next frame, at that frame's retrace.
    void addScheduledFrame();

    render::FrameSchedule& schedule_;
    render::FrameSink& sink_;
    KeyScript& keys_;
    display::Frame frame_;
    ProgressLine progress_;
};
