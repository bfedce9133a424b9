// The player's sound: the card's writes through the queue to the chip, each buffer of a
// simulated device covering the show's samples its pace gives, against the export's synthesis
// of the same writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "frontend/opl_write_queue.h"
#include "frontend/sound_pace.h"
#include "frontend/sound_stream.h"
#include "pc/timing.h"
#include "render/sound_writer.h"
#include "sound_fixture.h"

namespace {

using frontend::SoundAim;

constexpr int64_t rate = render::soundSampleRate;

TEST(SoundPace, AdvanceKeepsTheBufferWithinTheDeadbandOfItsTarget) {
    constexpr size_t frames = 480;
    constexpr int64_t far = int64_t{1} << 40;
    struct Row {
        const char* name;
        int64_t target;  // where the buffer's end should be, from a position of 0
        int64_t horizon;
        int64_t advance;
    };
    const Row rows[] = {
        {"on time", 480, far, 480},
        {"ahead within the deadband", 480 - 192, far, 480},
        {"behind within the deadband", 480 + 192, far, 480},
        {"behind beyond it: half the error more", 480 + 400, far, 680},
        {"ahead beyond it: half the error less", 480 - 400, far, 280},
        {"far behind, short of the jump: at most half the buffer", 480 + 4000, far, 720},
        {"far ahead, short of the jump: at least half the buffer", 480 - 4000, far, 240},
        {"beyond the jump behind: all at once", 480 + 10000, far, 10480},
        {"beyond the jump ahead: waits", 480 - 10000, far, 0},
        {"the show has made its writes only so far", 480, 100, 100},
        {"the show is behind the sound", 480, -50, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(frontend::soundAdvance(0, frames, {true, row.target, row.horizon}), row.advance) << row.name;
}

TEST(SoundPace, AimFollowsTheClockOrTheRetracesTheShowReached) {
    constexpr int64_t start = 5'000'000'000;
    struct Row {
        const char* name;
        frontend::LivePace pace;
        int64_t now;
        SoundAim aim;
    };
    const uint64_t retrace10 = pc::retraceStartDot(10);
    const Row rows[] = {
        {"before the run begins", {0, frontend::Sync::Clock, 0}, start, {false, render::sampleAtDot(0), 0}},
        {"a second on the clock",
         {start, frontend::Sync::Clock, retrace10},
         start + 1'000'000'000,
         {true, rate, render::sampleAtDot(static_cast<int64_t>(retrace10))}},
        {"before the clock's start", {start, frontend::Sync::Clock, 0}, start - 500'000'000, {true, -rate / 2, 0}},
        {"locked to the display: the retrace before the one reached",
         {start, frontend::Sync::Display, retrace10},
         start + 9'000'000'000,
         {true, render::sampleAtDot(static_cast<int64_t>(pc::retraceStartDot(9))),
          render::sampleAtDot(static_cast<int64_t>(retrace10))}},
    };
    for (const Row& row : rows) {
        const SoundAim aim = frontend::soundAim(row.pace, row.now);
        if (row.aim.begun) {
            EXPECT_EQ(aim.targetSample, row.aim.targetSample) << row.name;
            EXPECT_EQ(aim.horizonSample, row.aim.horizonSample) << row.name;
        }
        EXPECT_EQ(aim.begun, row.aim.begun) << row.name;
    }
}

TEST(OplWriteQueue, HandsOnWritesInOrderAndCountsThoseAFullRingLeavesOut) {
    frontend::OplWriteQueue queue;
    EXPECT_EQ(queue.front(), nullptr);
    for (size_t i = 0; i < frontend::OplWriteQueue::capacity + 3; ++i)
        queue.oplWritten({i, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)});
    EXPECT_EQ(queue.writesLost(), 3u);
    for (size_t i = 0; i < frontend::OplWriteQueue::capacity; ++i) {
        ASSERT_NE(queue.front(), nullptr) << i;
        ASSERT_EQ(queue.front()->dot, i);
        queue.pop();
        if (i == 0) queue.oplWritten({99, 1, 2});  // room again, after the ring wrapped
    }
    ASSERT_NE(queue.front(), nullptr);
    EXPECT_EQ(queue.front()->dot, 99u);
    queue.pop();
    EXPECT_EQ(queue.front(), nullptr);
}

// A device that asks for a buffer every `period` seconds of the host's clock, each buffer
// aimed as `aimAt` says at that moment. Returns the sound, and each write's error: when it is
// heard (its buffer played from the moment it is asked for, the write at its share of the
// buffer) less the moment `dueAt` gives it and the one buffer the sound lags by.
struct Playback {
    std::vector<int16_t> samples;
    // The moment each write was heard, and its error in milliseconds.
    std::vector<std::pair<double, double>> writeErrors;
    frontend::SoundTally tally;
    double worstErrorMsAfter(double seconds) const {
        double worst = 0;
        for (const auto& [heard, error] : writeErrors)
            if (heard >= seconds) worst = std::max(worst, std::abs(error));
        return worst;
    }
};

struct Device {
    size_t frames = 480;
    double periodSeconds = 480.0 / rate;
    double seconds = 1;
    std::function<SoundAim(double wall)> aimAt;
    std::function<double(uint64_t dot)> dueAt = [](uint64_t dot) { return double(dot) / pc::dotsPerSecond; };
};

// On the clock from the host's moment 0, the show's writes made up to a retrace ahead.
SoundAim onTheClock(double wall) {
    const int64_t clock = std::llround(wall * rate);
    return {true, clock, clock + rate / 70};
}

Playback playOnDevice(const std::vector<pc::OplWrite>& writes, const Device& device, unsigned volume = 100) {
    frontend::OplWriteQueue queue;
    for (const pc::OplWrite& write : writes) queue.oplWritten(write);
    frontend::SoundStream stream(queue, volume);
    Playback playback;
    std::vector<int16_t> buffer(device.frames * 2);
    size_t written = 0;
    for (double wall = device.periodSeconds; wall < device.seconds; wall += device.periodSeconds) {
        const int64_t before = stream.position();
        stream.fill(buffer.data(), device.frames, device.aimAt(wall));
        const int64_t after = stream.position();
        for (; written < writes.size(); ++written) {
            const int64_t sample = render::sampleAtDot(static_cast<int64_t>(writes[written].dot));
            if (sample >= after) break;
            const double share = after > before ? double(std::max<int64_t>(sample - before, 0)) / (after - before) : 0;
            const double heard = wall + share * device.periodSeconds;
            const double error = heard - device.dueAt(writes[written].dot) - device.periodSeconds;
            playback.writeErrors.emplace_back(heard, error * 1000);
        }
        playback.samples.insert(playback.samples.end(), buffer.begin(), buffer.end());
    }
    playback.tally = stream.tally();
    return playback;
}

TEST(SoundStream, OnAnExactDeviceEachWriteIsAtTheSampleTheExportGivesIt) {
    const std::vector<pc::OplWrite> writes = fixture::sineNotes({300, 700, 1100}, 200);
    const Playback played = playOnDevice(writes, {.seconds = 1.5, .aimAt = onTheClock});
    render::OplSynthesis exported(0);
    for (const pc::OplWrite& write : writes) exported.oplWritten(write);
    // The first buffer covers the show's samples up to the clock's moment of the first call.
    const std::vector<int16_t> expected = exported.finish(fixture::dotAtMilliseconds(1490));
    ASSERT_GE(played.samples.size(), expected.size());
    const std::vector<size_t> found = fixture::soundOnsets(played.samples);
    ASSERT_EQ(found, fixture::soundOnsets(expected));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.samples.begin()))
        << "the stream's samples differ from the export's";
    EXPECT_EQ(played.tally.corrected, 0u);
}

TEST(SoundStream, VolumeScalesTheAmplitude) {
    const std::vector<pc::OplWrite> writes = fixture::sineNotes({100}, 300);
    const Device device{.seconds = 0.3, .aimAt = onTheClock};
    const Playback full = playOnDevice(writes, device);
    const Playback quarter = playOnDevice(writes, device, 25);
    const Playback none = playOnDevice(writes, device, 0);
    ASSERT_EQ(full.samples.size(), quarter.samples.size());
    int peak = 0;
    for (size_t i = 0; i < full.samples.size(); ++i) {
        EXPECT_EQ(quarter.samples[i], full.samples[i] * 25 / 100) << i;
        EXPECT_EQ(none.samples[i], 0) << i;
        peak = std::max(peak, std::abs(int(full.samples[i])));
    }
    EXPECT_GT(peak, 500);
}

// A device whose crystal runs 2% fast or slow, or a hair off, for 30 s: uncorrected, the
// sound would part from the picture by 600 ms.
TEST(SoundStream, ADeviceOffItsRateStaysWithTheClock) {
    std::vector<uint64_t> notes;
    for (uint64_t ms = 200; ms < 30'000; ms += 250) notes.push_back(ms);
    const std::vector<pc::OplWrite> writes = fixture::sineNotes(notes, 100);
    for (const double off : {-0.02, 0.02, 0.0001}) {
        const Playback played =
            playOnDevice(writes, {.periodSeconds = 480.0 / rate * (1 + off), .seconds = 30.2, .aimAt = onTheClock});
        ASSERT_EQ(played.writeErrors.size(), writes.size());
        EXPECT_LT(played.worstErrorMsAfter(0), 6.0) << "device off by " << off;
        EXPECT_LE(std::abs(played.tally.largestError), 2 * frontend::soundDeadbandSamples) << "device off by " << off;
        // Every note is played: its onset is in the sound.
        EXPECT_EQ(fixture::soundOnsets(played.samples).size(), notes.size()) << "device off by " << off;
    }
}

// Locked to a 60 Hz display the show runs at 60 retraces a second: the sound keeps with the
// pictures, its notes at the same pitch, their times stretched by 70/60.
TEST(SoundStream, LockedToTheDisplayTheSoundFollowsTheRetracesShown) {
    std::vector<uint64_t> notes;
    for (uint64_t ms = 200; ms < 10'000; ms += 250) notes.push_back(ms);
    const std::vector<pc::OplWrite> writes = fixture::sineNotes(notes, 100);
    constexpr double refresh = 1.0 / 60;
    const Device device{
        .seconds = 12.5,
        // Retrace r on screen from refresh r - 1 on; the show has run to the next.
        .aimAt =
            [](double wall) {
                const auto shown = static_cast<uint64_t>(wall / refresh) + 1;
                return frontend::soundAim({1, frontend::Sync::Display, pc::retraceStartDot(shown + 1)}, 0);
            },
        // A write on screen at its retrace's refresh and its share of the retrace after.
        .dueAt =
            [](uint64_t dot) {
                return (double(dot) - double(pc::retraceStartDots)) / double(pc::dotsPerFrame) * refresh;
            },
    };
    const Playback played = playOnDevice(writes, device);
    EXPECT_GT(played.writeErrors.size(), writes.size() - 4);
    EXPECT_LT(played.worstErrorMsAfter(1), 20.0) << "ms between a note and its picture";
}

// The host stalls for 1.5 s a second into the show: the show makes no writes, and then the
// clock starts again from the late retrace. The sound waits at the last write made, and goes
// on with the show from there.
TEST(SoundStream, AStallOfTheHostHoldsTheSoundAndMovesItOnWithTheClock) {
    std::vector<uint64_t> notes;
    for (uint64_t ms = 200; ms < 5'000; ms += 250) notes.push_back(ms);
    const std::vector<pc::OplWrite> writes = fixture::sineNotes(notes, 100);
    constexpr double stallAt = 1.0, stall = 1.5;
    const Device device{
        .seconds = 7,
        .aimAt =
            [](double wall) {
                if (wall < stallAt) return onTheClock(wall);
                const int64_t reached = std::llround(stallAt * rate) + rate / 70;
                if (wall < stallAt + stall) return SoundAim{true, std::llround(wall * rate), reached};
                return onTheClock(wall - stall);
            },
        .dueAt =
            [](uint64_t dot) {
                const double seconds = double(dot) / pc::dotsPerSecond;
                return seconds < stallAt + 1.0 / 70 ? seconds : seconds + stall;
            },
    };
    const Playback played = playOnDevice(writes, device);
    ASSERT_EQ(played.writeErrors.size(), writes.size());
    for (const auto& [heard, error] : played.writeErrors)
        EXPECT_FALSE(heard > stallAt + 0.02 && heard < stallAt + stall) << "a write heard in the stall at " << heard;
    EXPECT_LT(played.worstErrorMsAfter(stallAt + stall + 0.5), 6.0);
    EXPECT_GT(played.tally.held, 100u);
}

}  // namespace
