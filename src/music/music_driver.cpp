#include "music/music_driver.h"

#include "machine/vga.h"

#include "music/music_block.h"
#include "music/music_stream.h"
#include "music/opl.h"

RETRACE_RUN_LOCAL FarAddress previousTimerHandler = {0, 0};

namespace {

constexpr uint16_t interruptCommandPort = 0x20;
constexpr uint8_t nonSpecificEndOfInterrupt = 0x20;
// OCW3: the next reads of port 0x20 give the request register.
constexpr uint8_t readInterruptRequests = 0x0A;
constexpr uint8_t timerIrqBit = 0x01;
constexpr uint32_t biosTickClocks = 0x10000;

struct MusicState {
    // The block was found whole and the card answered.
    bool ready;
    // Interrupt 8 is hooked and the timer runs at the music's rate.
    bool hooked;
    // The stream has not ended (a looping one never does).
    bool playing;
    uint8_t flags;
    uint8_t instrumentCount;
    uint16_t pitDivisor;
    uint32_t streamStart;
    uint32_t streamBytes;
    uint32_t loopOffset;
    // The next event, counted from the stream's start, and the ticks until it is due: 0
    // while events due are left over from an earlier tick, and then `late` counts the ticks
    // they have waited, which the next wait gives back.
    uint32_t position;
    uint16_t countdown;
    uint16_t late;
    // PIT clocks since the BIOS's handler last had its tick.
    uint32_t clocksSinceBiosTick;
};

RETRACE_RUN_LOCAL MusicState music = {};

uint8_t streamByte(uint32_t offset) {
    return musicBytes(music.streamStart + offset)[0];
}

void loadInstrument(uint8_t voice, uint8_t instrument) {
    if (voice >= musicVoices || instrument >= music.instrumentCount) return;
    const uint8_t RETRACE_FAR* values = musicBytes(sizeof(MusicHeader) + uint32_t{instrument} * musicInstrumentBytes);
    uint8_t bytes[musicInstrumentBytes];
    for (uint8_t i = 0; i < musicInstrumentBytes; ++i) bytes[i] = values[i];
    noteRetraceSignal();
    for (uint8_t i = 0; i < musicInstrumentBytes; ++i) oplWrite(musicInstrumentRegister(voice, i), bytes[i]);
}

void endStream() {
    music.playing = false;
    oplSilence();
}

// The bytes of an event, its own included; 0 for no event.
uint8_t eventBytes(uint8_t event) {
    if (event == MusicEnd) return 1;
    if (event == MusicLongWait || event == MusicInstrument) return 3;
    return event <= musicHighestRegister ? 2 : 0;
}

// Whether the timer has raised IRQ 0 again while this interrupt runs: the controller keeps
// one request a line, so a second tick would be lost.
bool nextTickWaits() {
    portOut8(interruptCommandPort, readInterruptRequests);
    return portIn8(interruptCommandPort) & timerIrqBit;
}

// The events from the current position up to the next wait, or until the next tick waits
// (a chord on a slow processor: 27 writes take 2 ms in DOSBox at 3000 cycles): the rest is
// played at once from that tick, which counts towards the next wait, so the tune keeps its
// time. A stream that runs out, between two events or in the middle of one, an unknown
// command, and a loop that comes round again within one tick (no wait in it) end the tune
// instead of holding the interrupt.
void playDueEvents() {
    bool looped = false;
    for (;;) {
        // A look at the retrace signal an event as well as twice a write (oplWrite): the
        // signal lasts 190 cycles at 3000 a millisecond, and no stretch of the interrupt
        // between two looks may be longer, or the frame loop waits a retrace more.
        noteRetraceSignal();
        if (nextTickWaits()) return;
        const uint32_t at = music.position;
        const uint8_t event = at < music.streamBytes ? streamByte(at) : MusicEnd;
        const uint8_t bytes = eventBytes(event);
        if (bytes == 0 || bytes > music.streamBytes - at) {
            endStream();
            return;
        }
        if (event == MusicWait || event == MusicLongWait) {
            uint16_t ticks = streamByte(at + 1);
            if (event == MusicLongWait) ticks = static_cast<uint16_t>(ticks | streamByte(at + 2) << 8);
            music.position = at + (event == MusicWait ? 2 : 3);
            if (ticks == 0) ticks = 1;
            if (ticks > music.late) {
                music.countdown = static_cast<uint16_t>(ticks - music.late);
                music.late = 0;
                return;
            }
            music.late = static_cast<uint16_t>(music.late - ticks);
            looped = false;
            continue;
        }
        if (event == MusicEnd) {
            if (!(music.flags & MusicLoops) || looped) {
                endStream();
                return;
            }
            looped = true;
            music.position = music.loopOffset;
        } else if (event == MusicInstrument) {
            loadInstrument(streamByte(at + 1), streamByte(at + 2));
            music.position = at + 3;
        } else {
            oplWrite(event, streamByte(at + 1));
            music.position = at + 2;
        }
    }
}

void setTimer(uint8_t control, uint16_t divisor) {
    portOut8(pitControlPort, control);
    portOut8(pitChannel0Port, static_cast<uint8_t>(divisor));
    portOut8(pitChannel0Port, static_cast<uint8_t>(divisor >> 8));
}

}  // namespace

void prepareMusic() {
    music = MusicState{};
    const uint32_t room = musicBlockRoom();
    if (room < sizeof(MusicHeader)) return;
    MusicHeader header;
    const uint8_t RETRACE_FAR* bytes = musicBytes(0);
    uint8_t* copy = reinterpret_cast<uint8_t*>(&header);
    for (uint16_t i = 0; i < sizeof header; ++i) copy[i] = bytes[i];
    const uint32_t streamStart = sizeof(MusicHeader) + uint32_t{header.instrumentCount} * musicInstrumentBytes;
    const bool tickTooFast = header.pitDivisor != 0 && header.pitDivisor < fastestMusicPitDivisor;
    if (header.magic != musicMagic || header.version != musicVersion || streamStart > room ||
        header.streamBytes > room - streamStart || header.loopOffset >= header.streamBytes || tickTooFast)
        return;
    if (!oplDetect()) return;
    music.ready = true;
    music.flags = header.flags;
    music.instrumentCount = header.instrumentCount;
    music.pitDivisor = header.pitDivisor;
    music.streamStart = streamStart;
    music.streamBytes = header.streamBytes;
    music.loopOffset = header.loopOffset;
}

// With interrupts disabled, so that no tick finds half a vector or half a divisor. The
// first events play at the first tick.
void startMusic() {
    if (!music.ready) return;
    music.position = 0;
    music.countdown = 1;
    music.late = 0;
    music.clocksSinceBiosTick = 0;
    music.playing = true;
    disableInterrupts();
    previousTimerHandler = readInterruptVector(timerVector);
    writeInterruptVector(timerVector, timerInterruptEntry());
    setTimer(pitChannel0RateGenerator, music.pitDivisor);
    music.hooked = true;
    enableInterrupts();
}

void stopMusic() {
    if (!music.hooked) return;
    disableInterrupts();
    setTimer(pitChannel0SquareWave, 0);
    writeInterruptVector(timerVector, previousTimerHandler);
    music.hooked = false;
    music.playing = false;
    oplSilence();
    enableInterrupts();
}

// A tick with events left over from an earlier one is a tick late.
void tick() {
    if (music.countdown > 1) {
        --music.countdown;
        return;
    }
    if (music.countdown == 1) {
        music.countdown = 0;
    } else if (music.late < 0xFFFF) {
        ++music.late;
    }
    playDueEvents();
}

TimerVerdict musicTimerInterrupt() {
    if (music.playing) tick();
    music.clocksSinceBiosTick += music.pitDivisor ? music.pitDivisor : biosTickClocks;
    if (music.clocksSinceBiosTick >= biosTickClocks) {
        music.clocksSinceBiosTick -= biosTickClocks;
        return TimerVerdict::Chain;
    }
    portOut8(interruptCommandPort, nonSpecificEndOfInterrupt);
    return TimerVerdict::Ended;
}
