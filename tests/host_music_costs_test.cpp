// The music on the host machine, where the driver's work is free unless pc::BiosCosts charges
// it: each OPL write takes its time between the write's status reads, in the interrupt and
// in the silence the show's key makes, and the driver's own instructions take theirs at
// every interrupt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "builtin/builtin_show.h"
#include "music_block_fixture.h"
#include "pc/opl2.h"
#include "pc/timing.h"
#include "runner/dos_runner.h"
#include "show_fixture.h"

namespace {

// The built-in show, its band drawn anew every retrace, with a chord on all nine voices every
// 8 ticks in place of its tune: 27 writes within each chord's tick.
showfile::ShowImage chordShow() {
    showfile::ShowImage show = builtin::builtinShow();
    show.music = fixture::musicBlock(fixture::denseTune(8));
    return show;
}

struct MusicRun {
    std::vector<pc::OplWrite> writes;
    std::optional<uint64_t> graphicsMode;  // the first retrace in mode 0x13
    uint64_t graphicsModeDot = 0;
    // Retraces from the band's first frame to the end whose frame memory changed.
    uint64_t changedFrames = 0;
    uint64_t framesWatched = 0;
};

MusicRun runWithCosts(const showfile::ShowImage& show, const pc::BiosCosts& costs) {
    MusicRun result;
    pc::OplWriteLog log;
    // Esc after the watched frames: the silence's writes then end the music.
    fixture::RunOptions options{.maxRetraces = 500, .keystrokesAt = {{460, fixture::escKeystroke}}};
    options.settings.biosCosts = costs;
    options.beforeRun = [&](pc::VirtualPc& pc) { pc.setOplRecorder(&log); };
    std::vector<uint8_t> previous;
    options.onRetrace = [&](pc::VirtualPc& pc, const pc::ScanOutImage& image) {
        if (pc.vga().mode != 0x13) return;
        if (!result.graphicsMode) {
            result.graphicsMode = image.retrace;
            result.graphicsModeDot = pc.dots();
        }
        // Well into the frame loop: the opening is over and every retrace is due a frame.
        if (image.retrace < 300 || image.retrace > 460) return;
        const uint8_t* frame = pc.memory().at(pc::frameMemoryLinear);
        if (!previous.empty()) {
            ++result.framesWatched;
            if (!std::equal(previous.begin(), previous.end(), frame)) ++result.changedFrames;
        }
        previous.assign(frame, frame + screenBytes);
    };
    fixture::runShow(show, options);
    result.writes = log.writes;
    return result;
}

// The gaps between the writes the music made in one tick, after the card's detection.
std::vector<uint64_t> gapsWithinTicks(const MusicRun& run) {
    constexpr uint64_t tickDots = pc::dotsPerSecond * defaultMusicPitDivisor / 1'193'182;
    const std::vector<pc::OplWrite>& writes = run.writes;
    std::vector<uint64_t> gaps;
    for (size_t i = 1; i < writes.size(); ++i)
        if (writes[i - 1].dot < run.graphicsModeDot) continue;
        else if (const uint64_t gap = writes[i].dot - writes[i - 1].dot; gap < tickDots / 2) gaps.push_back(gap);
    return gaps;
}

TEST(HostMusicCosts, EachWriteTakesItsTimeAndNoRetraceIsMissed) {
    const showfile::ShowImage show = chordShow();
    const MusicRun free = runWithCosts(show, {});
    ASSERT_TRUE(free.graphicsMode);
    ASSERT_GT(free.writes.size(), 270u);
    // Free, a chord's writes share their moment.
    for (const uint64_t gap : gapsWithinTicks(free)) ASSERT_EQ(gap, 0u);

    pc::BiosCosts costs{};
    costs.musicOplWriteNanoseconds = 100'000;
    const MusicRun charged = runWithCosts(show, costs);
    const std::vector<uint64_t> gaps = gapsWithinTicks(charged);
    // 26 gaps a chord and 27 in the silence, each a write's 100 us to within the dots the
    // three parts round off.
    ASSERT_GE(gaps.size(), 26u * 10 + 27);
    ASSERT_GE(charged.writes.back().dot, charged.writes[charged.writes.size() - 28].dot + 27 * 2500);
    const uint64_t writeDots = pc::dotsFromNanoseconds(100'000);
    for (const uint64_t gap : gaps) EXPECT_NEAR(static_cast<double>(gap), static_cast<double>(writeDots), 3.0);
    // A chord's 2.7 ms covers a retrace now and then; the driver looks at the signal between
    // the writes, so the frame loop still draws a frame every retrace.
    EXPECT_EQ(free.changedFrames, free.framesWatched);
    EXPECT_EQ(charged.changedFrames, charged.framesWatched);
}

// Before the show, the card's detection waits two retraces and no more: the looks at the
// retrace signal between its writes' status reads take no time.
TEST(HostMusicCosts, TheCardsDetectionTakesItsTwoRetraceWaits) {
    showfile::ShowImage silent = chordShow();
    silent.music.clear();
    const MusicRun withMusic = runWithCosts(chordShow(), host::defaultSettings().biosCosts);
    const MusicRun without = runWithCosts(silent, host::defaultSettings().biosCosts);
    ASSERT_TRUE(withMusic.graphicsMode && without.graphicsMode);
    // The two waits, and the phase of the first.
    EXPECT_GE(*withMusic.graphicsMode, *without.graphicsMode + 1);
    EXPECT_LE(*withMusic.graphicsMode, *without.graphicsMode + 2);
}

// The driver's own time at every interrupt: held long enough, an interrupt covers the
// retrace the frame loop waits for, which then misses it, as a real-mode processor does.
TEST(HostMusicCosts, TheInterruptsOwnTimeCanHoldUpTheFrameLoop) {
    const showfile::ShowImage show = chordShow();
    struct Case {
        const char* name;
        uint32_t interruptNanoseconds;
        bool everyRetraceDrawn;
    };
    const Case cases[] = {
        {"free", 0, true},
        {"DOSBox's, the host's default", host::musicInterruptNanoseconds, true},
        // 0.9 ms of each 1 ms tick: the retrace (0.06 ms) falls inside one most frames.
        {"most of a tick", 900'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::BiosCosts costs{};
        costs.musicInterruptNanoseconds = c.interruptNanoseconds;
        const MusicRun run = runWithCosts(show, costs);
        ASSERT_GT(run.framesWatched, 100u);
        EXPECT_EQ(run.changedFrames == run.framesWatched, c.everyRetraceDrawn)
            << run.changedFrames << " of " << run.framesWatched;
    }
}

// What the host charges an interrupt is what the DOS build's driver executes at a tick
// without a write, on the runner, at DOSBox's 3000 instructions a millisecond.
class InterruptInstructions : public pc::PcObserver {
public:
    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) override {
        const uint64_t instructions = runner->interruptInstructions(), interrupts = pc.interruptsTaken();
        if (image.retrace > 100 && writesSeen == log.writes.size()) {
            idleInstructions += instructions - lastInstructions;
            idleInterrupts += interrupts - lastInterrupts;
        }
        lastInstructions = instructions;
        lastInterrupts = interrupts;
        writesSeen = log.writes.size();
        if (image.retrace >= 400) pc.requestStop();
    }
    bool wantsImage(const pc::VirtualPc&, uint64_t) const override { return false; }

    const runner::DosRunner* runner = nullptr;
    pc::OplWriteLog log;
    size_t writesSeen = 0;
    uint64_t lastInstructions = 0, lastInterrupts = 0;
    uint64_t idleInstructions = 0, idleInterrupts = 0;
};

TEST(HostMusicCosts, TheInterruptsChargeIsTheDriversInstructionsOnTheRunner) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    showfile::ShowImage show = fixture::plainShow();
    // A chord every 200 ticks leaves most frames without a write.
    show.music = fixture::musicBlock(fixture::denseTune(200));
    pc::VirtualPc pc;
    InterruptInstructions observer;
    pc.setOplRecorder(&observer.log);
    const pc::ObserverRegistration watching = pc.addObserver(observer);
    runner::DosRunner dos(pc, showfile::serializeShowFile(show));
    dos.countInstructions();
    observer.runner = &dos;
    dos.run();
    ASSERT_TRUE(dos.fault().empty()) << dos.fault();
    ASSERT_GT(observer.idleInterrupts, 1000u);
    const double perInterrupt =
        static_cast<double>(observer.idleInstructions) / static_cast<double>(observer.idleInterrupts);
    const double nanoseconds = perInterrupt * 1'000'000 / 3000;
    EXPECT_NEAR(host::musicInterruptNanoseconds, nanoseconds, nanoseconds * 0.05)
        << perInterrupt << " instructions an interrupt";
}

// The host's defaults carry DOSBox's pace; the PC's own leave the driver's work free.
TEST(HostMusicCosts, HostDefaultsChargeTheMusicThePcsOwnDoNot) {
    const pc::BiosCosts pcOwn = pc::PcSettings{}.biosCosts;
    EXPECT_EQ(pcOwn.musicInterruptNanoseconds, 0u);
    EXPECT_EQ(pcOwn.musicOplWriteNanoseconds, 0u);
    const pc::BiosCosts host = host::defaultSettings().biosCosts;
    EXPECT_EQ(host.musicInterruptNanoseconds, host::musicInterruptNanoseconds);
    EXPECT_EQ(host.musicOplWriteNanoseconds, 100'000u);
}

}  // namespace
