// The x86 runner itself, on tiny hand-assembled programs: where the program's INT and port
// accesses go, the exit code, the faults it reports, and the writes it catches.
#include "runner/dos_runner.h"

#include <gtest/gtest.h>

#include "machine/host/host_machine.h"
#include "pc/timing.h"

namespace {

// An MZ executable of one segment: the code at CS:0, the stack at the top of 64 KB.
std::vector<uint8_t> program(const std::vector<uint8_t>& code) {
    std::vector<uint8_t> file(32, 0);
    file[0] = 'M';
    file[1] = 'Z';
    file.insert(file.end(), code.begin(), code.end());
    const auto put = [&](size_t at, uint16_t value) {
        file[at] = static_cast<uint8_t>(value);
        file[at + 1] = static_cast<uint8_t>(value >> 8);
    };
    put(2, static_cast<uint16_t>(file.size() % 512));
    put(4, static_cast<uint16_t>((file.size() + 511) / 512));
    put(8, 2);        // header paragraphs
    put(10, 0x1000);  // memory after the image
    put(16, 0xFFFE);  // SP
    put(0x18, 0x1C);  // relocation table
    return file;
}

struct Outcome {
    host::RunOutcome outcome;
    std::string fault;
    std::vector<runner::StrayWrite> strayWrites;
    std::string dosOutput;
};

// Presses a key at a retrace, on the PC's keyboard.
class KeyAt : public pc::PcObserver {
public:
    KeyAt(uint64_t retrace, uint16_t key) : retrace_(retrace), key_(key) {}
    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) override {
        if (image.retrace == retrace_) pc.keyboard().keyDown(key_);
        if (image.retrace > 100) pc.requestStop();
    }

private:
    uint64_t retrace_;
    uint16_t key_;
};

enum class Accesses { Unchecked, Checked };

// A program, and the words its fault names; none for a program that must run to its end.
struct FaultCase {
    const char* name;
    std::vector<uint8_t> code;
    const char* fault;
};

Outcome run(const std::vector<uint8_t>& code, std::vector<runner::Region> allowed = {},
            pc::PcObserver* observer = nullptr, Accesses accesses = Accesses::Unchecked) {
    pc::VirtualPc pc;
    pc::ObserverRegistration watching;
    if (observer) watching = pc.addObserver(*observer);
    runner::DosRunner dos(pc, program(code));
    dos.confineWrites(std::move(allowed));
    if (accesses == Accesses::Checked) dos.checkAccesses();
    Outcome outcome{dos.run(), dos.fault(), dos.strayWrites(), pc.dosOutput()};
    return outcome;
}

TEST(DosRunner, ServesDosAndPassesTheExitCode) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    // push cs / pop ds / mov dx, 14 / mov ah, 9 / int 21h / mov ax, 4C07h / int 21h / "hi$"
    const Outcome o =
        run({0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x07, 0x4C, 0xCD, 0x21, 'h', 'i', '$'});
    EXPECT_EQ(o.fault, "");
    EXPECT_EQ(o.outcome.end, pc::RunEnd::Exited);
    EXPECT_EQ(o.outcome.exitCode, 7);
    EXPECT_EQ(o.dosOutput, "hi");
}

TEST(DosRunner, RetraceWaitsRunThePcsClock) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    // mov dx, 3DAh / mov cx, 3 / wait: in al, dx / test al, 8 / jnz wait /
    // start: in al, dx / test al, 8 / jz start / loop wait / mov ax, 4C00h / int 21h
    const Outcome o = run({0xBA, 0xDA, 0x03, 0xB9, 0x03, 0x00, 0xEC, 0xA8, 0x08, 0x75, 0xFB, 0xEC,
                           0xA8, 0x08, 0x74, 0xFB, 0xE2, 0xF4, 0xB8, 0x00, 0x4C, 0xCD, 0x21});
    EXPECT_EQ(o.fault, "");
    EXPECT_EQ(o.outcome.end, pc::RunEnd::Exited);
    EXPECT_EQ(o.outcome.retraces, 3u);
}

// A program's instructions and what each way of counting charges them.
struct ClockCase {
    const char* name;
    std::vector<uint8_t> code;
    uint64_t perInstruction;
    // DOSBox's cycles, less the port accesses' delay, which the speed decides.
    uint64_t dosBoxCycles;
    uint64_t portReads;
    uint64_t portWrites;
};

// The dot at which a program's instructions and the `int 60h` that ends it are over, run
// at `instructionsPerSecond`: the PC serves no such interrupt, so the run stops there, with
// the time its instructions took, where an exit through DOS would go on to DOS's prompt.
uint64_t clockedDots(std::vector<uint8_t> code, uint64_t instructionsPerSecond,
                     runner::DosRunner::InstructionClock clock, const pc::PcSettings& settings = {}) {
    pc::VirtualPc pc(settings);
    code.insert(code.end(), {0xCD, 0x60});
    runner::DosRunner dos(pc, program(code));
    dos.clockInstructions(instructionsPerSecond, clock);
    dos.run();
    EXPECT_NE(dos.fault().find("interrupt 60h"), std::string::npos) << dos.fault();
    return pc.dots();
}

TEST(DosRunner, CountsInstructionsOrDosBoxCycles) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    // DS and ES hold the PSP, whose first bytes are CD 20.
    const ClockCase cases[] = {
        // mov cx, 5 / rep movsb: five elements and the test that ends them.
        {"rep movsb of 5", {0xB9, 0x05, 0x00, 0xF3, 0xA4}, 1 + 6, 1 + 5, 0, 0},
        // mov cx, 0 / rep stosb: the test alone, which DOSBox does not charge.
        {"rep stosb of 0", {0xB9, 0x00, 0x00, 0xF3, 0xAA}, 1 + 1, 1, 0, 0},
        // mov cx, 4 / mov si, 10h / mov di, 10h / repz cmpsb: equal to the end of the count.
        {"repz cmpsb to its count",
         {0xB9, 0x04, 0x00, 0xBE, 0x10, 0x00, 0xBF, 0x10, 0x00, 0xF3, 0xA6},
         3 + 5,
         3 + 4,
         0,
         0},
        // mov cx, 8 / xor si, si / mov di, 1 / repz cmpsb: CD against 20, over at the first.
        {"repz cmpsb that ends early",
         {0xB9, 0x08, 0x00, 0x31, 0xF6, 0xBF, 0x01, 0x00, 0xF3, 0xA6},
         3 + 1,
         3 + 1,
         0,
         0},
        // mov cx, 3 / es: rep movsw, a prefix before the rep.
        {"es: rep movsw of 3", {0xB9, 0x03, 0x00, 0x26, 0xF3, 0xA5}, 1 + 4, 1 + 3, 0, 0},
        // add edx, eax / pause (rep nop): prefixes on instructions that are not strings.
        {"prefixed instructions", {0x66, 0x01, 0xC2, 0xF3, 0x90}, 2, 2, 0, 0},
        // mov dx, 61h / in al, dx (the status register 3DAh would wait for the retrace)
        {"in", {0xBA, 0x61, 0x00, 0xEC}, 2, 2, 1, 0},
        // mov dx, 3C8h / out dx, al
        {"out", {0xBA, 0xC8, 0x03, 0xEE}, 2, 2, 0, 1},
        // mov cx, 3 / mov dx, 3C8h / xor si, si / rep outsb: a write an element.
        {"rep outsb of 3", {0xB9, 0x03, 0x00, 0xBA, 0xC8, 0x03, 0x31, 0xF6, 0xF3, 0x6E}, 3 + 4, 3 + 3, 0, 3},
    };
    // DOSBox's 3000 and 6000 cycles a millisecond, whose I/O delays differ: 2 cycles a read
    // and 2 a write at 3000, 5 and 4 at 6000 (scripts/dosbox-cycle-timing.sh).
    struct Speed {
        uint64_t instructionsPerSecond;
        uint64_t readDelay;
        uint64_t writeDelay;
    };
    for (const Speed speed : {Speed{3'000'000, 2, 2}, Speed{6'000'000, 5, 4}}) {
        // The program starts where the int 60h alone ends, less its one instruction.
        const uint64_t start =
            clockedDots({}, speed.instructionsPerSecond, runner::DosRunner::InstructionClock::PerInstruction) -
            pc::dotsPerSecond / speed.instructionsPerSecond;
        const uint64_t exit = 1;
        const auto dots = [&](uint64_t units) {
            return start + units * pc::dotsPerSecond / speed.instructionsPerSecond;
        };
        for (const ClockCase& c : cases) {
            const std::string name = std::string(c.name) + " at " + std::to_string(speed.instructionsPerSecond);
            EXPECT_EQ(
                clockedDots(c.code, speed.instructionsPerSecond, runner::DosRunner::InstructionClock::PerInstruction),
                dots(c.perInstruction + exit))
                << name;
            const uint64_t cycles = c.dosBoxCycles + c.portReads * speed.readDelay + c.portWrites * speed.writeDelay;
            EXPECT_EQ(
                clockedDots(c.code, speed.instructionsPerSecond, runner::DosRunner::InstructionClock::DosBoxCycles),
                dots(cycles + exit))
                << name;
        }
    }
}

// DOSBox gives each millisecond its cycles afresh, and a repeated compare runs to its end in
// one piece, so the elements past the millisecond's end are free; a move stops there and
// goes on, paying for every element.
TEST(DosRunner, DosBoxCyclesForgiveACompareItsElementsPastTheMillisecond) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    constexpr uint64_t speed = 3'000'000;
    constexpr uint64_t dotsPerMillisecond = pc::dotsPerSecond / 1000;
    const auto clock = runner::DosRunner::InstructionClock::DosBoxCycles;
    const uint64_t start = clockedDots({}, speed, clock) - pc::dotsPerSecond / speed;
    // cli / mov cx, 5000 / xor si, si / xor di, di / repz cmpsb: the PSP and the program
    // against themselves, longer than the 3000 cycles of a millisecond, with the BIOS's
    // timer tick held off.
    const uint64_t compared = clockedDots({0xFA, 0xB9, 0x88, 0x13, 0x31, 0xF6, 0x31, 0xFF, 0xF3, 0xA6}, speed, clock);
    const uint64_t nextMillisecond = (start / dotsPerMillisecond + 1) * dotsPerMillisecond;
    ASSERT_LT(start + 5 * pc::dotsPerSecond / speed, nextMillisecond) << "the compare must begin inside a millisecond";
    EXPECT_EQ(compared, nextMillisecond + pc::dotsPerSecond / speed);
    // cli / mov ax, 5000h / mov es, ax / mov cx, 5000 / xor si, si / xor di, di / rep movsb:
    // into memory far from the program, whose code a write over it would make the emulator
    // translate again, meeting the move's element once more.
    const uint64_t moved = clockedDots(
        {0xFA, 0xB8, 0x00, 0x50, 0x8E, 0xC0, 0xB9, 0x88, 0x13, 0x31, 0xF6, 0x31, 0xFF, 0xF3, 0xA4}, speed, clock);
    EXPECT_EQ(moved, start + (6 + 5000 + 1) * pc::dotsPerSecond / speed);
}

// DOSBox's BIOS pays each port access's delay while three delays are left of the
// millisecond and none after: a palette load of 256 entries (769 writes, 2 cycles each at
// 3000) costs all its 1 538 cycles begun early in a millisecond and only the rest of the
// millisecond begun late.
TEST(DosRunner, DosBoxCyclesCutTheBiosPaletteLoadAtTheMillisecond) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    constexpr uint64_t speed = 3'000'000;
    constexpr uint64_t cyclesPerMillisecond = speed / 1000;
    const auto clock = runner::DosRunner::InstructionClock::DosBoxCycles;
    // The clock's dots of a count of cycles, and the cycles before the program, from the dot
    // at which the int 60h alone ends (each cycle is more than a dot).
    const auto dotsOf = [](uint64_t cycles) { return cycles * pc::dotsPerSecond / speed; };
    const uint64_t startCycle = (clockedDots({}, speed, clock) * speed + pc::dotsPerSecond - 1) / pc::dotsPerSecond - 1;
    // cli / mov cx, N / spin: loop spin / push cs / pop es / xor dx, dx / mov cx, 256 /
    // xor bx, bx / mov ax, 1012h / int 10h: a spin of N cycles, then the load of the
    // program's own first 768 bytes.
    const auto loadAfter = [&](uint16_t spin, const pc::PcSettings& settings = {}) {
        return clockedDots({0xFA, 0xB9, static_cast<uint8_t>(spin), static_cast<uint8_t>(spin >> 8), 0xE2, 0xFE, 0x0E,
                            0x07, 0x31, 0xD2, 0xB9, 0x00, 0x01, 0x31, 0xDB, 0xB8, 0x12, 0x10, 0xCD, 0x10},
                           speed, clock, settings);
    };
    // The load's INT 10h begins after the cli, the mov, the spin and six more instructions.
    const auto loadStart = [&](uint16_t spin) { return startCycle + 2 + spin + 6 + 1; };
    struct Case {
        const char* name;
        uint16_t spin;
    };
    const uint64_t firstLeft = cyclesPerMillisecond - (loadStart(1) % cyclesPerMillisecond);
    const Case cases[] = {
        {"early in a millisecond", static_cast<uint16_t>(firstLeft + 10)},
        {"102 cycles before its end", static_cast<uint16_t>(firstLeft + cyclesPerMillisecond - 101)},
        {"7 cycles before its end", static_cast<uint16_t>(firstLeft + cyclesPerMillisecond - 6)},
    };
    for (const Case& c : cases) {
        const uint64_t at = loadStart(c.spin);
        const uint64_t left = cyclesPerMillisecond - at % cyclesPerMillisecond;
        // Writes pay 2 cycles while 6 or more are left.
        const uint64_t paying = left < 6 ? 0 : (left - 6) / 2 + 1;
        const uint64_t charged = 2 * std::min<uint64_t>(769, paying);
        EXPECT_EQ(loadAfter(c.spin), dotsOf(at + charged + 1)) << c.name;
    }
    EXPECT_EQ(loadAfter(cases[0].spin), dotsOf(loadStart(cases[0].spin) + 1538 + 1));
    // A cost of the user's own stands, wherever in the millisecond the load begins.
    pc::PcSettings chosen;
    chosen.biosCosts.dacBlockNanosecondsPerEntry = 61'000;
    const uint64_t chosenDots = pc::dotsFromNanoseconds(61'000 * 256);
    for (const Case& c : cases)
        EXPECT_NEAR(static_cast<double>(loadAfter(c.spin, chosen)),
                    static_cast<double>(dotsOf(loadStart(c.spin) + 1) + chosenDots), 1.0)
            << c.name;
}

// A compare under way at a frame's start holds up DOSBox's start of the frame until it ends,
// and the frame's retrace signal comes that much later (tests/dos/frame_lag.S measures it):
// a wait for that retrace ends later by the compare's elements past the frame's start.
TEST(DosRunner, DosBoxCyclesPutARetraceBehindACompareAcrossItsFrameStart) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    constexpr uint64_t speed = 3'000'000;
    const auto clock = runner::DosRunner::InstructionClock::DosBoxCycles;
    const auto cyclesOf = [](uint64_t dots) { return dots * speed / pc::dotsPerSecond; };
    // The frame's start comes 37 lines after the retrace, 3 527 cycles.
    const uint64_t toFrameStart = cyclesOf(pc::dotsPerFrame - pc::retraceStartDots);
    // cli / mov dx, 3DAh / mov bx, WAITS / retrace wait / dec bx / jnz wait / mov cx, SPIN /
    // loop $ / mov cx, LENGTH / xor si, si / xor di, di / repz cmpsb / retrace wait: the
    // compare begins 100 cycles before the frame's start.
    const auto waitAfterCompare = [&](uint16_t waits, uint16_t length) {
        const uint16_t spin = static_cast<uint16_t>(toFrameStart - 100);
        return clockedDots({0xFA, 0xBA, 0xDA, 0x03, 0xBB, static_cast<uint8_t>(waits), 0x00, 0xEC, 0xA8, 0x08, 0x75,
                            0xFB, 0xEC, 0xA8, 0x08, 0x74, 0xFB, 0x4B, 0x75, 0xF3, 0xB9, static_cast<uint8_t>(spin),
                            static_cast<uint8_t>(spin >> 8), 0xE2, 0xFE, 0xB9, static_cast<uint8_t>(length),
                            static_cast<uint8_t>(length >> 8), 0x31, 0xF6, 0x31, 0xFF, 0xF3, 0xA6, 0xEC, 0xA8, 0x08,
                            0x75, 0xFB, 0xEC, 0xA8, 0x08, 0x74, 0xFB},
                           speed, clock);
    };
    // A frame whose start leaves the compare's 300 elements past it within the millisecond,
    // where the millisecond's end would forgive them.
    for (uint16_t waits = 1; waits < 20; ++waits) {
        const uint64_t ended = waitAfterCompare(waits, 50);
        const uint64_t frameStart = ended - ended % pc::dotsPerFrame;
        const uint64_t retrace = frameStart + pc::retraceStartDots;
        if (3000 - cyclesOf(frameStart) % 3000 < 400) continue;
        // Over before the frame's start, the compare leaves the retrace on time.
        EXPECT_LT(cyclesOf(ended - retrace), 10u);
        // Begun some 89 cycles before the start (after the wait's last read and six
        // instructions), it runs 311 elements past it; the wait's reads add a few.
        const uint64_t lateBy = cyclesOf(waitAfterCompare(waits, 400) - retrace);
        EXPECT_GT(lateBy, 305u);
        EXPECT_LT(lateBy, 330u);
        return;
    }
    FAIL() << "no frame start with the millisecond's room";
}

TEST(DosRunner, CatchesWritesOutsideTheAllowedRegions) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    // DS is the PSP at 0FF0h. mov ax, 1234h / mov [5000h], ax / mov [6000h], al / mov ax, 4C00h / int 21h
    const uint32_t psp = pc::linearAddress(host::loadSegment - 0x10, 0);
    const Outcome o = run({0xB8, 0x34, 0x12, 0xA3, 0x00, 0x50, 0xA2, 0x00, 0x60, 0xB8, 0x00, 0x4C, 0xCD, 0x21},
                          {{psp + 0x6000, psp + 0x6001}});
    EXPECT_EQ(o.fault, "");
    ASSERT_EQ(o.strayWrites.size(), 1u);
    EXPECT_EQ(o.strayWrites[0].linear, psp + 0x5000);
    EXPECT_EQ(o.strayWrites[0].bytes, 2u);
    EXPECT_EQ(o.strayWrites[0].cs, host::loadSegment);
    EXPECT_EQ(o.strayWrites[0].ip, 3);
}

// Both programs point vector 9 at their own handler, which stores the byte of port 0x60,
// acknowledges it and ends the interrupt, and then wait for retraces; the exit code tells
// what the handler saw.
TEST(DosRunner, TakesTheKeyboardInterruptThroughVector9) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    // cli / es = 0 / [es:24h] = isr, [es:26h] = cs / ds = cs / sti / five retrace waits /
    // exit with the stored byte. isr: push ax / in al, 60h / [cs:byte] = al / pulse bit 7 of
    // port 61h / out 20h, 20h / pop ax / iret.
    const std::vector<uint8_t> code{0xfa, 0x31, 0xc0, 0x8e, 0xc0, 0x26, 0xc7, 0x06, 0x24, 0x00, 0x2d, 0x00, 0x26, 0x8c,
                                    0x0e, 0x26, 0x00, 0x0e, 0x1f, 0xfb, 0xba, 0xda, 0x03, 0xb9, 0x05, 0x00, 0xec, 0xa8,
                                    0x08, 0x75, 0xfb, 0xec, 0xa8, 0x08, 0x74, 0xfb, 0xe2, 0xf4, 0xa0, 0x44, 0x00, 0xb4,
                                    0x4c, 0xcd, 0x21, 0x50, 0xe4, 0x60, 0x2e, 0xa2, 0x44, 0x00, 0xe4, 0x61, 0x0c, 0x80,
                                    0xe6, 0x61, 0x24, 0x7f, 0xe6, 0x61, 0xb0, 0x20, 0xe6, 0x20, 0x58, 0xcf, 0x00};
    KeyAt press(2, 0x1E);
    const Outcome o = run(code, {}, &press);
    EXPECT_EQ(o.fault, "");
    EXPECT_EQ(o.outcome.end, pc::RunEnd::Exited);
    EXPECT_EQ(o.outcome.exitCode, 0x1E);
}

TEST(DosRunner, HoldsTheInterruptWhileInterruptsAreDisabled) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    // As above, but three retrace waits with interrupts disabled (the key comes at the first),
    // bl = the stored byte, sti, nop, al = the stored byte; exit with al + bl: 1Eh when the
    // handler ran only after sti, 3Ch when it ran before.
    const std::vector<uint8_t> code{0xfa, 0x31, 0xc0, 0x8e, 0xc0, 0x26, 0xc7, 0x06, 0x24, 0x00, 0x34, 0x00, 0x26,
                                    0x8c, 0x0e, 0x26, 0x00, 0x0e, 0x1f, 0xba, 0xda, 0x03, 0xb9, 0x03, 0x00, 0xec,
                                    0xa8, 0x08, 0x75, 0xfb, 0xec, 0xa8, 0x08, 0x74, 0xfb, 0xe2, 0xf4, 0x8a, 0x1e,
                                    0x4b, 0x00, 0xfb, 0x90, 0xa0, 0x4b, 0x00, 0x00, 0xd8, 0xb4, 0x4c, 0xcd, 0x21,
                                    0x50, 0xe4, 0x60, 0x2e, 0xa2, 0x4b, 0x00, 0xe4, 0x61, 0x0c, 0x80, 0xe6, 0x61,
                                    0x24, 0x7f, 0xe6, 0x61, 0xb0, 0x20, 0xe6, 0x20, 0x58, 0xcf, 0x00};
    KeyAt press(1, 0x1E);
    const Outcome o = run(code, {}, &press);
    EXPECT_EQ(o.fault, "");
    EXPECT_EQ(o.outcome.exitCode, 0x1E);
}

TEST(DosRunner, ReportsWhatItDoesNotServe) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    const std::vector<FaultCase> cases{
        {"disk BIOS", {0xCD, 0x13}, "interrupt 13h"},
        {"DOS open file", {0xB4, 0x3D, 0xCD, 0x21}, "INT 21h function 3Dh"},
        {"video BIOS teletype", {0xB4, 0x0E, 0xCD, 0x10}, "INT 10h function AX=0E00h"},
        {"division by zero", {0x31, 0xC9, 0xF6, 0xF1}, "interrupt 00h"},
        {"runs off the top of the first megabyte", {0xEA, 0xF0, 0xFF, 0x00, 0xF0}, "outside the first megabyte"},
    };
    for (const FaultCase& c : cases) {
        const Outcome o = run(c.code);
        EXPECT_NE(o.fault.find(c.fault), std::string::npos) << c.name << ": " << o.fault;
        EXPECT_EQ(o.outcome.end, pc::RunEnd::Running) << c.name;
    }
}

// What a 386 refuses in real mode, or a memory manager's monitor in a virtual-8086 task:
// each program ends with mov ax, 4C00h / int 21h, which only the harmless ones reach.
TEST(DosRunner, StopsAtAccessesPastTheSegmentAndAtProtectedModeInstructions) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    const std::vector<FaultCase> cases{
        {"mov ebx, 10000h / mov al, [ebx]", {0x66, 0xBB, 0x00, 0x00, 0x01, 0x00, 0x67, 0x8A, 0x03}, "offset 10000"},
        {"mov bx, 0FFFFh / mov ax, [bx]: a word's second byte past the end",
         {0xBB, 0xFF, 0xFF, 0x8B, 0x07},
         "offset FFFF"},
        {"mov si, 0FFFEh / lodsd", {0xBE, 0xFE, 0xFF, 0x66, 0xAD}, "offset FFFE"},
        {"lgdt [0]", {0x0F, 0x01, 0x16, 0x00, 0x00}, "protected-mode instruction"},
        {"mov eax, cr0", {0x0F, 0x20, 0xC0}, "protected-mode instruction"},
        {"lmsw ax", {0x0F, 0x01, 0xF0}, "protected-mode instruction"},
        {"mov bx, 0FFFFh / mov al, [bx]: the last byte of the segment", {0xBB, 0xFF, 0xFF, 0x8A, 0x07}, nullptr},
        {"mov bx, 0FFFFh / mov al, [bx+1]: 16-bit addressing wraps to 0",
         {0xBB, 0xFF, 0xFF, 0x8A, 0x47, 0x01},
         nullptr},
        {"mov ebx, 0FFFFh / mov al, [ebx]", {0x66, 0xBB, 0xFF, 0xFF, 0x00, 0x00, 0x67, 0x8A, 0x03}, nullptr},
    };
    for (const FaultCase& c : cases) {
        std::vector<uint8_t> code = c.code;
        code.insert(code.end(), {0xB8, 0x00, 0x4C, 0xCD, 0x21});
        const Outcome o = run(code, {}, nullptr, Accesses::Checked);
        if (c.fault) {
            EXPECT_NE(o.fault.find(c.fault), std::string::npos) << c.name << ": " << o.fault;
            EXPECT_EQ(o.outcome.end, pc::RunEnd::Running) << c.name;
        } else {
            EXPECT_EQ(o.fault, "") << c.name;
            EXPECT_EQ(o.outcome.end, pc::RunEnd::Exited) << c.name;
        }
    }
}

}  // namespace
