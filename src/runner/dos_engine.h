#pragma once
// The runner's engine: the show's program on Unicorn's 16-bit x86, over the PC's memory. Its
// parts live in a file each: the emulators and their hooks (dos_engine.cpp), the run
// (dos_execution.cpp), the loading (dos_load.cpp), the clock (dos_clock.cpp, and
// dos_clock_dosbox.cpp for DOSBox's count of cycles), the write confinement and access
// checks (dos_confinement.cpp), the counts (dos_profiling.cpp), the interrupts
// (dos_interrupts.cpp), and the ports, BIOS and DOS (dos_services.cpp).
#include <unicorn/unicorn.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "runner/access_check.h"
#include "runner/dos_runner.h"

namespace runner {

constexpr uint32_t trapFlagBit = 0x100;
constexpr uint32_t interruptFlagBit = 0x200;
constexpr uint32_t zeroFlagBit = 0x40;

// A number in upper-case hex digits, at least `digits` of them, as messages give addresses.
std::string hexDigits(uint32_t value, int digits);

class DosRunner::Engine : public pc::ProgramCode {
public:
    Engine(pc::VirtualPc& pc, std::span<const uint8_t> executable);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    host::RunOutcome run();
    void confineWrites(std::vector<Region> allowed);
    void countInstructions(DosRunner::Where where);
    void countStoresInto(Region region);
    void clockInstructions(uint64_t instructionsPerSecond, DosRunner::InstructionClock clock);
    void checkAccesses();

    bool runInterruptHandler(pc::FarAddress address) override;

    uint64_t instructions = 0;
    uint64_t stores = 0;
    uint64_t interruptInstructions = 0;
    std::unordered_map<uint32_t, uint64_t> instructionsByAddress;
    std::vector<StrayWrite> strayWrites;
    std::string fault;

private:
    // Inside a service the PC takes the interrupts that fall in its time itself, when the
    // program's interrupt flag lets them through, and hands the program's handlers to
    // runInterruptHandler; outside one its own flag stays clear.
    class ServiceWindow {
    public:
        explicit ServiceWindow(Engine& engine)
            : engine_(engine), flag_(engine.pc_.interruptFlag()), code_(engine.programCode_) {
            engine.programCode_ = &engine;
            engine.pc_.setProgramCode(&engine);
            engine.pc_.setInterruptFlag(engine.interruptsEnabled());
        }
        ~ServiceWindow() {
            engine_.pc_.setInterruptFlag(flag_);
            engine_.programCode_ = code_;
            engine_.pc_.setProgramCode(code_);
        }
        ServiceWindow(const ServiceWindow&) = delete;
        ServiceWindow& operator=(const ServiceWindow&) = delete;

    private:
        Engine& engine_;
        bool flag_;
        pc::ProgramCode* code_;
    };

    // Under DOSBox's count a DAC block service costs the I/O delays of its port accesses
    // (the index and three a colour) as DOSBox's BIOS pays them, in place of the PC's
    // measured figure; under the instruction count, or with a cost of the user's own
    // (`--dac-block-cost`), the PC's figure stands.
    class BlockServiceCharge {
    public:
        BlockServiceCharge(Engine& engine, uint16_t entries, bool write)
            : engine_(engine), perEntry_(engine.pc_.biosCosts().dacBlockNanosecondsPerEntry) {
            if (!engine.dosBoxCycles_ || perEntry_ != pc::BiosCosts{}.dacBlockNanosecondsPerEntry) return;
            engine.unclockedInstructions_ += engine.serviceAccessCycles(1 + uint64_t{entries} * 3, write);
            engine.clockUp();
            engine.pc_.biosCosts().dacBlockNanosecondsPerEntry = 0;
        }
        ~BlockServiceCharge() { engine_.pc_.biosCosts().dacBlockNanosecondsPerEntry = perEntry_; }
        BlockServiceCharge(const BlockServiceCharge&) = delete;
        BlockServiceCharge& operator=(const BlockServiceCharge&) = delete;

    private:
        Engine& engine_;
        uint32_t perEntry_;
    };

    // The emulators and their hooks (dos_engine.cpp).
    void addHooks(uc_engine* uc);
    void startInterruptEngine();
    void check(uc_err error, const char* what);
    uint32_t reg(int id);
    void setReg(int id, uint32_t value);
    uint32_t linear(int segmentRegister, int offsetRegister) {
        return (reg(segmentRegister) << 4) + (reg(offsetRegister) & 0xFFFF);
    }
    pc::FarAddress here() {
        return pc::FarAddress{static_cast<uint16_t>(reg(UC_X86_REG_IP)), static_cast<uint16_t>(reg(UC_X86_REG_CS))};
    }
    std::string where();
    void stopWithFault(const std::string& message);
    void stopIfOver() {
        if (!pc_.running()) uc_emu_stop(uc_);
    }
    bool interruptsEnabled() { return reg(UC_X86_REG_EFLAGS) & interruptFlagBit; }
    // The hooks run inside the emulator's C code, which no exception may cross; a fault of
    // the PC ends the run with its message.
    template <typename Action>
    auto guarded(Action action) -> decltype(action()) {
        try {
            return action();
        } catch (const std::exception& error) {
            stopWithFault(error.what());
            return decltype(action())();
        }
    }
    static bool onInvalidMemory(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* self);

    // The run (dos_execution.cpp): the emulator from CS:IP until the program ends, or until
    // CS:IP reaches `until`.
    void execute(uint64_t until);

    // The program's loading (dos_load.cpp).
    void load(std::span<const uint8_t> executable);

    // The clock (dos_clock.cpp), and DOSBox's count of cycles (dos_clock_dosbox.cpp).
    void hookClock(uc_engine* uc);
    void clockUp();
    // A port access's own time, before the access takes effect: DOSBox's I/O delay.
    void clockPortAccess(bool write);
    // The cycles DOSBox's own BIOS code spends on `accesses` port accesses in a row.
    uint64_t serviceAccessCycles(uint64_t accesses, bool write) const;
    static void onClockedInstruction(uc_engine*, uint64_t, uint32_t, void* self);
    static void onDosBoxCycles(uc_engine* uc, uint64_t address, uint32_t size, void* self);
    // At the first instruction after a repeated compare or scan: where it ran past a
    // frame's start, DOSBox started the frame when it ended (noteCompareEnd).
    void noteCompareEnd();
    // The dot the instructions counted so far have reached.
    uint64_t dotsNow() const;
    uint64_t prefixedInstructionCycles(uc_engine* uc, uint64_t address, const uint8_t* code, uint32_t size);
    // The cycles, at instructionsPerSecond_, the clock has reached with the instructions
    // counted so far.
    uint64_t cyclesNow() const;

    // The confinement of writes and the access checks (dos_confinement.cpp).
    void hookWrites(uc_engine* uc);
    void noteWrite(uint32_t address, uint32_t bytes);
    void hookAccessCheck(uc_engine* uc, std::unique_ptr<AccessCheck>& check);
    static void onWrite(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* self);
    static void onCheckedInstruction(uc_engine* uc, uint64_t address, uint32_t, void* self);

    // The counts of instructions and stores (dos_profiling.cpp).
    void hookCounting(uc_engine* uc);
    static void onCountedStore(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* self);
    static void onInstruction(uc_engine* uc, uint64_t, uint32_t, void* self);
    static void onProfiledInstruction(uc_engine* uc, uint64_t address, uint32_t, void* self);

    // The interrupts (dos_interrupts.cpp).
    void blockStarts(uint64_t address);
    void takeInterrupt();
    void push16(uint16_t value);
    static void onBlock(uc_engine*, uint64_t address, uint32_t, void* self);

    // The ports and the BIOS and DOS services (dos_services.cpp).
    void interrupt(uint32_t number);
    void videoService();
    void keyboardService();
    void dosService();
    uint32_t portIn(uint32_t port, int size);
    void portOut(uint32_t port, int size, uint32_t value);
    static void onInterrupt(uc_engine*, uint32_t number, void* self);
    static uint32_t onIn(uc_engine*, uint32_t port, int size, void* self);
    static void onOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self);

    pc::VirtualPc& pc_;
    // The emulator that runs now: the program's own, or the one its interrupt handlers run
    // on while the first stands in a hook.
    uc_engine* uc_ = nullptr;
    uc_engine* mainUc_ = nullptr;
    uc_engine* interruptUc_ = nullptr;
    pc::ProgramCode* programCode_ = nullptr;
    std::vector<Region> allowed_;
    bool confined_ = false;
    bool counting_ = false;
    std::optional<Region> storeRegion_;
    bool countByAddress_ = false;
    uint64_t instructionsPerSecond_ = 0;
    uint64_t unclockedInstructions_ = 0;
    uint64_t clockRemainder_ = 0;
    bool dosBoxCycles_ = false;
    uint64_t portReadCycles_ = 0;
    uint64_t portWriteCycles_ = 0;
    // The address of the instruction clocked last in DOSBox's count: a rep string
    // instruction met there again with none between is at its next element.
    uint64_t lastClockedAddress_ = ~uint64_t{0};
    // The millisecond in which the repeated compare or scan under way began, and the frame.
    uint64_t compareMillisecond_ = 0;
    uint64_t compareFrame_ = 0;
    bool compareUnderWay_ = false;
    // The elements a rep port string instruction has after the one under way, which DOSBox
    // has charged already when the port access comes.
    uint64_t portElementsAhead_ = 0;
    std::unique_ptr<AccessCheck> accessCheck_;
    std::unique_ptr<AccessCheck> interruptAccessCheck_;
    // The hook that stopped the emulator has set CS:IP where the program goes on.
    bool resumeAfterStop_ = false;
    // The linear address of the block at whose start the emulator was stopped.
    std::optional<uint64_t> stoppedAtBlock_;
    uint16_t entryCs_ = 0, entryIp_ = 0, entrySs_ = 0, entrySp_ = 0;
};

}  // namespace runner
