// The x86 runner itself, on tiny hand-assembled programs: where the program's INT and port
// accesses go, the exit code, the faults it reports, and the writes it catches.
#include "runner/dos_runner.h"

#include <gtest/gtest.h>

#include "machine/host/host_machine.h"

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
