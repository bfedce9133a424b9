#pragma once
// The virtual PC the show runs on: memory, the VGA, the BIOS and DOS services the show
// calls, and a clock that runs only where the hardware takes time. It talks to its front
// ends through PcObserver alone.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/ansi_console.h"
#include "pc/bios_keyboard.h"
#include "pc/interrupt_controller.h"
#include "pc/keyboard_controller.h"
#include "pc/memory.h"
#include "pc/observer_registration.h"
#include "pc/opl2.h"
#include "pc/pit.h"
#include "pc/scan_out_image.h"
#include "pc/vga/beam_scan.h"
#include "pc/vga/vga.h"

namespace pc {

class VirtualPc;

// What BIOS calls cost in time. The time passes inside the call, before its effect: the
// retraces that fall within it still show the state from before the call.
struct BiosCosts {
    uint32_t modeSetMicroseconds = 0;
    // INT 10h function 10h, subfunctions 12h (load a block of DAC entries) and 17h (read
    // one), per entry, in nanoseconds. The fades have no other pace. The default is DOSBox
    // 0.74's, measured by tests/dos/dac_timing.S at DOSBox's own 3000 cycles a millisecond:
    // 100 loads of 256 entries take 45 628 counts of the 1.193 MHz timer, 382 us a call, 2.7
    // retraces for all 100 (its BIOS does an OUT per component, each with DOSBox's I/O
    // delay). A real VGA BIOS does the same over the ISA bus, about 1 us an OUT: some 3 us an
    // entry. `retrace render --dac-block-cost 61` gives the slow look in which every fade
    // step shows in an image of its own and a fade lasts about a second.
    uint32_t dacBlockNanosecondsPerEntry = 1494;
    uint32_t keyboardServiceMicroseconds = 0;
    uint32_t dosServiceMicroseconds = 0;
    // The program's own work, where a machine that runs it for free (the host machine) is to
    // show it as a real-mode processor takes it. Each is charged by that machine, at the call
    // that follows the work; 0 leaves the work free. A machine that times the program's
    // instructions (the runner) needs none of them.
    // - A DAC block load before the program's first mode set, per entry, in place of
    //   dacBlockNanosecondsPerEntry: a pre-show fade's step. 0: as any other load.
    uint32_t preShowDacBlockNanosecondsPerEntry = 0;
    // - The scroll band's set-up, per band pixel (rows x visible columns), at the band's first
    //   glyph feed: the search for the band pixels that show.
    uint32_t bandSetUpNanosecondsPerPixel = 0;
    // - A band frame's drawing, per band pixel, at the moment the key that ends the show is
    //   taken: the closing starts that long after the retrace. Every other frame's work ends
    //   before the next retrace and shows nowhere while it fits in a frame.
    uint32_t bandFrameNanosecondsPerPixel = 0;
    // - The music's timer interrupt: the driver's own instructions at each interrupt; and
    //   each OPL write, there or elsewhere (the index and the data out and the status reads
    //   that wait for the chip), spread over the write's status reads so that the retrace
    //   signal the driver looks at between them passes as the write's time goes by.
    uint32_t musicInterruptNanoseconds = 0;
    uint32_t musicOplWriteNanoseconds = 0;
};

struct PcSettings {
    BiosCosts biosCosts;
    // The command shown at the DOS prompt the PC starts with, the one that started the show.
    std::string startCommand = "SHOW";
    // DOS's standard output goes to a file or a pipe: what the program writes through DOS
    // is kept as its output but never reaches the screen.
    bool standardOutputRedirected = false;
    // DOS's console obeys ANSI escape sequences, as with ANSI.SYS loaded and in DOSBox
    // (pc/ansi_console.h); without, it shows them as they stand, ESC as a left arrow.
    bool ansiSys = false;
    // An AdLib-compatible card at 0x388. Without one the ports read 0xFF and take no writes,
    // as an empty ISA bus does.
    bool oplCard = true;
};

class PcObserver {
public:
    virtual ~PcObserver() = default;
    // At the start of every vertical retrace, with the image scanned out since the last one.
    virtual void retraceStarted(VirtualPc& pc, const ScanOutImage& image) = 0;
    // Whether retraceStarted looks at this retrace's image. When no observer does, the PC
    // composes nothing and hands over an empty image (width and height 0).
    virtual bool wantsImage(const VirtualPc& pc, uint64_t retrace) const {
        (void)pc;
        (void)retrace;
        return true;
    }
};

enum class RunEnd { Running, Exited, Stopped, Rebooted };

// A far address as the interrupt vector table holds it: offset, then segment. The core's
// FarAddress (machine/machine.h) is the same thing; the PC keeps its own, as it never
// reaches the core, and the host machine converts between the two.
struct FarAddress {
    uint16_t offset = 0;
    uint16_t segment = 0;
    bool operator==(const FarAddress&) const = default;
};

// The BIOS's interrupt 9 handler, where the IBM BIOS has it. The ROM holds a stub there (a
// trap instruction, then iret) for an emulated processor to hand over to the BIOS model.
constexpr FarAddress biosKeyboardHandlerAddress{0xE987, 0xF000};
constexpr uint8_t keyboardVector = irqVectorBase + keyboardIrq;
// The BIOS's interrupt 8 handler (bios_timer.h), where the IBM BIOS has it, with a ROM stub
// of the same kind.
constexpr FarAddress biosTimerHandlerAddress{0xFEA5, 0xF000};
constexpr uint8_t timerVector = irqVectorBase + timerIrq;

// Whether the BIOS model answers for the handler at this address.
constexpr bool isBiosHandler(FarAddress address) {
    return address == biosKeyboardHandlerAddress || address == biosTimerHandlerAddress;
}

// Interrupt handlers in the program the PC runs, which the PC cannot run itself: the host
// machine runs the player's own.
class ProgramCode {
public:
    virtual ~ProgramCode() = default;
    // Runs the handler at `address` for the interrupt being taken; false when none lives there.
    virtual bool runInterruptHandler(FarAddress address) = 0;
};

class VirtualPc {
public:
    explicit VirtualPc(PcSettings settings = {});
    // Its parts hold references to one another (the BIOS keyboard to the memory), which a
    // copy or a move would leave pointing into the old PC.
    VirtualPc(const VirtualPc&) = delete;
    VirtualPc& operator=(const VirtualPc&) = delete;

    Memory& memory() { return memory_; }
    const Memory& memory() const { return memory_; }
    Vga& vga() { return vga_; }
    const Vga& vga() const { return vga_; }
    BiosKeyboard& biosKeyboard() { return biosKeyboard_; }
    const BiosKeyboard& biosKeyboard() const { return biosKeyboard_; }
    // The keyboard, for front ends: keyDown, keyUp, sendBytes (see keyboard_controller.h).
    // Keys are handled in the PC's own thread: call these from a PcObserver, or while no run
    // is under way.
    KeyboardController& keyboard() { return keyboard_; }
    InterruptController& interruptController() { return interruptController_; }
    const ProgrammableIntervalTimer& pit() const { return pit_; }
    const Opl2& opl() const { return opl_; }
    // Receives every write to the OPL2's data port (none without the card); nullptr for none.
    void setOplRecorder(OplRecorder* recorder) { opl_.recorder = recorder; }
    BiosCosts& biosCosts() { return settings_.biosCosts; }

    // The ports take no time, with one exception: a read of inputStatusPort is the service
    // readInputStatus, which lets time run (see below), so the retraces, their observers and
    // the interrupts they raise happen inside that read. A write that can let an interrupt
    // through (to the interrupt controller or the keyboard) takes it at once, in no time.
    uint8_t in8(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    void out16(uint16_t port, uint16_t value);

    // INT 10h.
    void biosSetVideoMode(uint8_t mode);
    void biosSetDacBlock(uint16_t first, uint16_t count, uint32_t tableLinear);
    void biosReadDacBlock(uint16_t first, uint16_t count, uint32_t tableLinear);
    void biosTeletype(uint8_t character);
    void biosSetCursor(uint8_t row, uint8_t column);
    uint8_t cursorRow() const;
    uint8_t cursorColumn() const;
    // INT 16h.
    bool biosKeystrokeWaiting();
    // Lets time run while the buffer is empty, as the BIOS waits for a key.
    uint16_t biosTakeKeystroke();
    // INT 21h: the text from linear address up to its first '$', within its 64 KB segment.
    void dosWriteString(uint16_t segment, uint16_t offset);
    void dosExit(uint8_t returnCode);

    // The processor's interrupt flag. While it is set, an interrupt that the interrupt
    // controller raises is taken at once: between two steps of the program, or inside a
    // service that lets time run, at the moment it is raised. Setting the flag takes those
    // that were raised while it was clear.
    bool interruptFlag() const { return interruptFlag_; }
    void setInterruptFlag(bool enabled);
    void serviceInterrupts();
    FarAddress interruptVector(uint8_t vector) const;
    void setInterruptVector(uint8_t vector, FarAddress handler);
    // Runs the handler at `address` for the interrupt being taken, as a far jump to it would:
    // the BIOS's own, or the program's through its ProgramCode.
    void runInterruptHandler(FarAddress address);
    void setProgramCode(ProgramCode* code) { programCode_ = code; }
    uint64_t interruptsTaken() const { return interruptsTaken_; }
    // The BIOS's Pause: the interrupted program stands still, with interrupts enabled, while
    // time runs and the BIOS handles keys, until a key ends the pause. A PC that runs no
    // program has nothing to hold and returns at once.
    void holdWhilePaused();

    // Time passes only through runUntilDot, the PC's one stepping function, which orders
    // the retraces, the keyboard's repeats and the timer's periods and takes the
    // interrupts due after each. Its
    // callers are the services that take time on a real PC: readInputStatus, the BIOS's
    // costs (spendMicroseconds, spendNanoseconds), its wait for a key (biosTakeKeystroke),
    // the BIOS's Pause (holdWhilePaused), the waits a front end or a runner asks for
    // (runRetraces) and a runner that hands over the time its processor's instructions took.
    uint64_t dots() const { return dots_; }
    uint64_t retraces() const { return retraces_; }
    bool inVerticalRetrace() const;
    // A read of input status 1 (port 0x3DA): the retrace bit as it stands, and then, when
    // the bit is as the program's last read found it, time runs to the next edge of the
    // retrace signal. Polling this bit is how a program waits for the display, so a wait
    // costs two reads per edge instead of thousands; the read that finds the bit changed
    // takes no time, since the program's wait is over there and it goes on (a handler's look
    // that sees the retrace counts as the program's read: the handler tells it). The time stops
    // short when one of the program's interrupt handlers has run in it, and the next read is
    // one look at the signal, with no time: the handler may have seen what the poll looks for
    // and told the program so (the music's interrupt notes the retrace it held up). A
    // handler itself polls no retrace: while one runs, a read is one look too. So is a read
    // right after a read of the OPL2's status: a program waits for the chip with those, and
    // a look at the signal between them (the music driver's, twice an OPL write) is no poll.
    uint8_t readInputStatus(bool readAfterOplStatus = false);
    // The retrace signal of frame `frame` (counted from 0 at dot 0) comes `dots` later than
    // the frame's timing has it, as in DOSBox when an instruction that ran past the frame's
    // start held up the event that starts it: its input status reads the signal against the
    // moment that event ran, while its drawing and its next frame keep their own times.
    void delayRetraceSignal(uint64_t frame, uint64_t dots);
    void spendMicroseconds(uint64_t microseconds);
    void spendNanoseconds(uint64_t nanoseconds);
    void runUntilDot(uint64_t dot);
    void runRetraces(uint64_t count);
    // From now on the images of mode 0x13 take each scan line from memory as the beam
    // reaches it (BeamScan), not the whole of memory at the retrace. The two agree while a
    // program's work takes no time, as on the host machine; a runner whose instructions
    // take time turns this on, so that drawing during the display shows torn, as it does.
    // `timing` says when the lines are taken: as the beam reaches each, or in DOSBox's four
    // parts (pc/vga/beam_scan.h); a later call changes only the timing.
    void scanOutByBeam(BeamTiming timing = BeamTiming::EveryLine);

    // The observer is called at every retrace while the registration lasts.
    ObserverRegistration addObserver(PcObserver& observer);
    void requestStop();
    void reboot();
    RunEnd runEnd() const { return runEnd_; }
    bool running() const { return runEnd_ == RunEnd::Running; }
    uint8_t exitCode() const { return exitCode_; }
    const std::string& dosOutput() const { return dosOutput_; }

    // The image the display would show now, at the last retrace's blink phase.
    ScanOutImage composeImage() const;
    void composeImageInto(ScanOutImage& image) const;
    // The image the display shows at retrace `retrace` if nothing changes before it: the
    // screen a run left, in the blink phase of that retrace (the monitor goes on showing
    // it, the cursor and the blinking characters going on and off).
    ScanOutImage composeImageAt(uint64_t retrace) const;

private:
    friend class ObserverRegistration;
    void removeObserver(const PcObserver& observer);
    void startRetrace();
    void takeInterrupt();
    void showDosPrompt();

    PcSettings settings_;
    Memory memory_;
    Vga vga_;
    BiosKeyboard biosKeyboard_{memory_};
    InterruptController interruptController_;
    KeyboardController keyboard_{dots_, interruptController_};
    AnsiConsole ansiConsole_;
    ProgrammableIntervalTimer pit_;
    Opl2 opl_;
    ProgramCode* programCode_ = nullptr;
    bool interruptFlag_ = true;
    bool lastReadWasOplStatus_ = false;
    uint64_t interruptsTaken_ = 0;
    // The interrupt handlers under way; whether one of the program's has run since the last
    // read of input status, and whether such a run ends the time that read lets run.
    unsigned handlersRunning_ = 0;
    bool programHandlerRan_ = false;
    bool stopAtProgramHandler_ = false;
    std::vector<PcObserver*> observers_;
    ScanOutImage image_;
    bool scanByBeam_ = false;
    BeamScan beam_;
    uint64_t dots_ = 0;
    uint64_t retraces_ = 0;
    // Where the retrace signal of frame `frame` begins, in dots from the frame's start.
    uint64_t retraceSignalStart(uint64_t frame) const;
    // The retrace bit as the program's last read of input status found it.
    bool lastReadRetrace_ = false;
    // The frame whose retrace signal comes late, and by how many dots (delayRetraceSignal).
    uint64_t lateSignalFrame_ = ~uint64_t{0};
    uint64_t lateSignalDots_ = 0;
    RunEnd runEnd_ = RunEnd::Running;
    uint8_t exitCode_ = 0;
    std::string dosOutput_;
};

}  // namespace pc
