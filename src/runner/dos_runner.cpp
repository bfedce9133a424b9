#include "runner/dos_runner.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "common/input_error.h"
#include "pc/timing.h"
#include "runner/access_check.h"
#include "showfile/mz_executable.h"

namespace runner {

namespace {

constexpr uint16_t pspSegment = host::loadSegment - 0x10;
constexpr size_t strayWritesKept = 256;
constexpr uint32_t trapFlagBit = 0x100;
constexpr uint32_t interruptFlagBit = 0x200;
constexpr uint32_t zeroFlagBit = 0x40;
// Where the program's emulator runs to: beyond any address, so only a stop ends it.
constexpr uint64_t noEnd = 1ull << 40;

std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

}  // namespace

bool available() {
    return true;
}

// An interrupt the PC takes while time runs inside a service (a retrace wait, a BIOS call's
// cost, the time of the instructions under clockInstructions) is taken there and then, at
// its dot, as the host machine takes it: the handler runs to its iret on a second emulator
// over the same memory, from the interrupted registers, while the first stands still inside
// its hook. (This emulator cannot be entered again from its own hooks.) The handler's frame
// goes onto the interrupted stack with a return address in the ROM, where the second run
// ends; every register must then hold what it held, or the handler broke the program.
constexpr pc::FarAddress interruptReturn{0xFFF0, 0xF000};

class DosRunner::Engine : public pc::ProgramCode {
public:
    Engine(pc::VirtualPc& pc, std::span<const uint8_t> executable);
    ~Engine() override {
        uc_close(mainUc_);
        if (interruptUc_) uc_close(interruptUc_);
    }

    host::RunOutcome run();
    void confineWrites(std::vector<Region> allowed);
    void countInstructions(DosRunner::Where where);
    void countStoresInto(Region region);
    void clockInstructions(uint64_t instructionsPerSecond);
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

    void addHooks(uc_engine* uc);
    void startInterruptEngine();
    // Runs the emulator from CS:IP until the program ends, or until CS:IP reaches `until`.
    void execute(uint64_t until);
    void load(std::span<const uint8_t> executable);
    void check(uc_err error, const char* what);
    uint32_t reg(int id);
    void setReg(int id, uint32_t value);
    uint32_t linear(int segmentRegister, int offsetRegister) {
        return (reg(segmentRegister) << 4) + (reg(offsetRegister) & 0xFFFF);
    }
    std::string where();
    void stopWithFault(const std::string& message);
    void stopIfOver() {
        if (!pc_.running()) uc_emu_stop(uc_);
    }
    // An interrupt request is taken at the start of the next block of instructions: a stop
    // asked for there leaves the emulator before the block's first instruction, so that is
    // where the processor's place is exact. A request raised by a port access inside a
    // block waits for the block's end, a few instructions at most. The emulator does not
    // write the instruction pointer back when it leaves that way (it last wrote it at some
    // earlier exit or port access, possibly far back), so the block's address, which the
    // hook is given, is kept to resume from.
    void blockStarts(uint64_t address) {
        // A request that waits is taken here, in the window, once the program's flag lets it.
        if (unclockedInstructions_ || pc_.interruptController().pendingVector()) {
            ServiceWindow window(*this);
            clockUp();
        }
        if (!pc_.interruptController().pendingVector() || !interruptsEnabled()) return;
        stoppedAtBlock_ = address;
        uc_emu_stop(uc_);
    }
    bool interruptsEnabled() { return reg(UC_X86_REG_EFLAGS) & interruptFlagBit; }
    void takeInterrupt();
    pc::FarAddress here() {
        return pc::FarAddress{static_cast<uint16_t>(reg(UC_X86_REG_IP)), static_cast<uint16_t>(reg(UC_X86_REG_CS))};
    }
    void push16(uint16_t value);
    void noteWrite(uint32_t address, uint32_t bytes);

    void interrupt(uint32_t number);
    void videoService();
    void keyboardService();
    void dosService();
    uint32_t portIn(uint32_t port, int size);
    void portOut(uint32_t port, int size, uint32_t value);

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
    static void onInterrupt(uc_engine*, uint32_t number, void* self) {
        Engine& engine = *static_cast<Engine*>(self);
        engine.guarded([&] { engine.interrupt(number); });
    }
    static uint32_t onIn(uc_engine*, uint32_t port, int size, void* self) {
        Engine& engine = *static_cast<Engine*>(self);
        return engine.guarded([&] { return engine.portIn(port, size); });
    }
    static void onOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self) {
        Engine& engine = *static_cast<Engine*>(self);
        engine.guarded([&] { engine.portOut(port, size, value); });
    }
    static void onWrite(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* self) {
        static_cast<Engine*>(self)->noteWrite(static_cast<uint32_t>(address), static_cast<uint32_t>(size));
    }
    static void onCountedStore(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* self) {
        Engine& engine = *static_cast<Engine*>(self);
        if (address >= engine.storeRegion_->first && address < engine.storeRegion_->end) ++engine.stores;
    }
    static void onBlock(uc_engine*, uint64_t address, uint32_t, void* self) {
        static_cast<Engine*>(self)->blockStarts(address);
    }
    static void onInstruction(uc_engine* uc, uint64_t, uint32_t, void* self) {
        Engine& engine = *static_cast<Engine*>(self);
        ++engine.instructions;
        if (uc != engine.mainUc_) ++engine.interruptInstructions;
    }
    static void onProfiledInstruction(uc_engine* uc, uint64_t address, uint32_t, void* self) {
        Engine& engine = *static_cast<Engine*>(self);
        ++engine.instructions;
        if (uc != engine.mainUc_) ++engine.interruptInstructions;
        ++engine.instructionsByAddress[static_cast<uint32_t>(address)];
    }
    // Instructions are counted as they run and their time is given to the PC at the start of
    // the next block and at the next port access or BIOS or DOS call: a retrace wait sees the
    // time the frame's work took, a retrace can fall anywhere in the frame's work, and so can
    // a key's interrupt, as on the real machine.
    static void onClockedInstruction(uc_engine*, uint64_t, uint32_t, void* self) {
        ++static_cast<Engine*>(self)->unclockedInstructions_;
    }
    // The dots of the instructions counted, as an exact fraction of the dot clock: the
    // remainder carries over, so the clock never drifts from the instruction count.
    void clockUp() {
        if (unclockedInstructions_ == 0) return;
        clockRemainder_ += unclockedInstructions_ * pc::dotsPerSecond;
        unclockedInstructions_ = 0;
        const uint64_t dots = clockRemainder_ / instructionsPerSecond_;
        clockRemainder_ %= instructionsPerSecond_;
        if (dots) pc_.runUntilDot(pc_.dots() + dots);
    }
    static void onCheckedInstruction(uc_engine* uc, uint64_t address, uint32_t, void* self) {
        Engine& engine = *static_cast<Engine*>(self);
        engine.guarded([&] {
            AccessCheck& check = uc == engine.mainUc_ ? *engine.accessCheck_ : *engine.interruptAccessCheck_;
            const std::string fault = check.check(static_cast<uint32_t>(address));
            if (!fault.empty()) engine.stopWithFault(fault);
        });
    }
    static bool onInvalidMemory(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* self) {
        Engine& engine = *static_cast<Engine*>(self);
        engine.fault = "memory access at linear " + hex(static_cast<uint32_t>(address), 8) +
                       " outside the first megabyte at " + engine.where();
        return false;
    }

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
    std::unique_ptr<AccessCheck> accessCheck_;
    std::unique_ptr<AccessCheck> interruptAccessCheck_;
    // The hook that stopped the emulator has set CS:IP where the program goes on.
    bool resumeAfterStop_ = false;
    // The linear address of the block at whose start the emulator was stopped.
    std::optional<uint64_t> stoppedAtBlock_;
    uint16_t entryCs_ = 0, entryIp_ = 0, entrySs_ = 0, entrySp_ = 0;
};

DosRunner::Engine::Engine(pc::VirtualPc& pc, std::span<const uint8_t> executable) : pc_(pc) {
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "starting the emulator");
    mainUc_ = uc_;
    try {
        addHooks(uc_);
        load(executable);
    } catch (...) {
        uc_close(uc_);
        throw;
    }
}

// The emulated processor works on the PC's own memory, so the VGA's scan-out, the BIOS
// keyboard buffer and the host machine's view of the blocks all see its writes.
void DosRunner::Engine::addHooks(uc_engine* uc) {
    check(uc_mem_map_ptr(uc, 0, pc::memoryBytes, UC_PROT_ALL, pc_.memory().data()), "mapping the PC's memory");
    uc_hook hook;
    check(uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&onInterrupt), this, 1, 0),
          "hooking interrupts");
    check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&onIn), this, 1, 0, UC_X86_INS_IN),
          "hooking IN");
    check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&onOut), this, 1, 0, UC_X86_INS_OUT),
          "hooking OUT");
    check(uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&onBlock), this, 1, 0), "hooking blocks");
    check(uc_hook_add(uc, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&onInvalidMemory), this, 1, 0),
          "hooking invalid memory");
}

// With the checks and counts the program's emulator has, which are all set before a run.
void DosRunner::Engine::startInterruptEngine() {
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &interruptUc_), "starting the interrupts' emulator");
    addHooks(interruptUc_);
    uc_hook hook;
    if (confined_)
        check(uc_hook_add(interruptUc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&onWrite), this, 1, 0),
              "hooking memory writes");
    if (counting_) {
        void* const callback =
            countByAddress_ ? reinterpret_cast<void*>(&onProfiledInstruction) : reinterpret_cast<void*>(&onInstruction);
        check(uc_hook_add(interruptUc_, &hook, UC_HOOK_CODE, callback, this, 1, 0), "hooking instructions");
    }
    if (instructionsPerSecond_)
        check(
            uc_hook_add(interruptUc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&onClockedInstruction), this, 1, 0),
            "hooking instructions");
    if (accessCheck_) {
        interruptAccessCheck_ = std::make_unique<AccessCheck>(interruptUc_, pc_.memory().data());
        check(
            uc_hook_add(interruptUc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&onCheckedInstruction), this, 1, 0),
            "hooking instructions");
    }
}

void DosRunner::Engine::check(uc_err error, const char* what) {
    if (error != UC_ERR_OK) throw std::runtime_error(std::string("emulator: ") + what + ": " + uc_strerror(error));
}

uint32_t DosRunner::Engine::reg(int id) {
    uint32_t value = 0;
    uc_reg_read(uc_, id, &value);
    return value;
}

void DosRunner::Engine::setReg(int id, uint32_t value) {
    uc_reg_write(uc_, id, &value);
}

std::string DosRunner::Engine::where() {
    return hex(reg(UC_X86_REG_CS) & 0xFFFF, 4) + ":" + hex(reg(UC_X86_REG_IP) & 0xFFFF, 4);
}

void DosRunner::Engine::stopWithFault(const std::string& message) {
    if (fault.empty()) fault = message + " at " + where();
    uc_emu_stop(uc_);
}

void DosRunner::Engine::load(std::span<const uint8_t> bytes) {
    showfile::MzExecutable executable;
    try {
        executable = showfile::parseMzExecutable(bytes, "the program");
    } catch (const InputError& error) {
        throw std::invalid_argument(error.what());
    }
    const std::span<const uint8_t> image = executable.image;
    const uint32_t imageLinear = pc::linearAddress(host::loadSegment, 0);
    const uint32_t memoryEnd =
        imageLinear + static_cast<uint32_t>(image.size()) + uint32_t{executable.minimumExtraParagraphs()} * 16;
    if (memoryEnd > pc::frameMemoryLinear) throw std::invalid_argument("the program does not fit below 640 KB");

    uint8_t* memory = pc_.memory().data();
    std::copy(image.begin(), image.end(), memory + imageLinear);
    // DOS hands over the memory after the image as it finds it, not cleared.
    std::fill(memory + imageLinear + image.size(), memory + memoryEnd, unclearedMemoryByte);
    const size_t relocations = executable.relocationCount();
    const size_t table = executable.relocationTableOffset();
    if (table + relocations * 4 > executable.header.size())
        throw std::invalid_argument("the program: broken MZ header: the relocation table lies outside the header");
    for (size_t i = 0; i < relocations; ++i) {
        const uint32_t at =
            imageLinear + pc::linearAddress(executable.word(table + i * 4 + 2), executable.word(table + i * 4));
        pc_.memory().write16(at, static_cast<uint16_t>(pc_.memory().read16(at) + host::loadSegment));
    }
    // The program segment prefix: INT 20h at its start, the top of memory after it.
    const uint32_t psp = pc::linearAddress(pspSegment, 0);
    std::fill(memory + psp, memory + psp + 0x100, 0);
    memory[psp] = 0xCD;
    memory[psp + 1] = 0x20;
    pc_.memory().write16(psp + 2, 0xA000);

    entryCs_ = static_cast<uint16_t>(host::loadSegment + executable.initialCs());
    entryIp_ = executable.initialIp();
    entrySs_ = static_cast<uint16_t>(host::loadSegment + executable.initialSs());
    entrySp_ = executable.initialSp();
    setReg(UC_X86_REG_CS, entryCs_);
    setReg(UC_X86_REG_EIP, entryIp_);
    setReg(UC_X86_REG_SS, entrySs_);
    setReg(UC_X86_REG_DS, pspSegment);
    setReg(UC_X86_REG_ES, pspSegment);
    // The upper halves of the 32-bit registers hold whatever ran before; a program that
    // counts on them being clear must find out here.
    setReg(UC_X86_REG_ESP, 0x5A5A0000u | entrySp_);
    for (int id : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
                   UC_X86_REG_EBP})
        setReg(id, 0x5A5A0000u);
    setReg(UC_X86_REG_EFLAGS, 0x0202);
}

void DosRunner::Engine::confineWrites(std::vector<Region> allowed) {
    allowed_ = std::move(allowed);
    if (!confined_) {
        uc_hook hook;
        check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&onWrite), this, 1, 0),
              "hooking memory writes");
    }
    confined_ = true;
}

void DosRunner::Engine::countInstructions(DosRunner::Where where) {
    if (counting_) return;
    uc_hook hook;
    void* const callback = where == DosRunner::Where::ByAddress ? reinterpret_cast<void*>(&onProfiledInstruction)
                                                                : reinterpret_cast<void*>(&onInstruction);
    check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, callback, this, 1, 0), "hooking instructions");
    counting_ = true;
    countByAddress_ = where == DosRunner::Where::ByAddress;
}

void DosRunner::Engine::countStoresInto(Region region) {
    const bool hooked = storeRegion_.has_value();
    storeRegion_ = region;
    if (hooked) return;
    uc_hook hook;
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&onCountedStore), this, 1, 0),
          "hooking memory writes");
}

void DosRunner::Engine::clockInstructions(uint64_t instructionsPerSecond) {
    if (instructionsPerSecond == 0 || instructionsPerSecond_ != 0) return;
    instructionsPerSecond_ = instructionsPerSecond;
    // The program's drawing now takes time during the display too.
    pc_.scanOutByBeam();
    uc_hook hook;
    check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&onClockedInstruction), this, 1, 0),
          "hooking instructions");
}

void DosRunner::Engine::checkAccesses() {
    if (accessCheck_) return;
    accessCheck_ = std::make_unique<AccessCheck>(uc_, pc_.memory().data());
    uc_hook hook;
    check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&onCheckedInstruction), this, 1, 0),
          "hooking instructions");
}

void DosRunner::Engine::noteWrite(uint32_t address, uint32_t bytes) {
    if (!confined_) return;
    for (const Region& region : allowed_)
        if (address >= region.first && address + bytes <= region.end) return;
    if (strayWrites.size() < strayWritesKept)
        strayWrites.push_back(StrayWrite{address, bytes, static_cast<uint16_t>(reg(UC_X86_REG_CS)),
                                         static_cast<uint16_t>(reg(UC_X86_REG_IP))});
}

host::RunOutcome DosRunner::Engine::run() {
    // Keys that reached the keyboard while the PC sat at the DOS prompt are handled by the
    // BIOS before the program starts, as on the host. From then on the emulated processor's
    // interrupt flag decides when the PC's interrupts are taken, so the PC's own stays clear.
    pc_.serviceInterrupts();
    pc_.setInterruptFlag(false);
    execute(noEnd);
    return host::RunOutcome{pc_.runEnd(), pc_.exitCode(), pc_.retraces()};
}

void DosRunner::Engine::execute(uint64_t until) {
    while (pc_.running() && fault.empty()) {
        const bool interruptWaits = pc_.interruptController().pendingVector().has_value();
        if (interruptWaits && interruptsEnabled()) {
            takeInterrupt();
            continue;
        }
        // With a request waiting and interrupts disabled, one instruction at a time until
        // the program enables them again.
        resumeAfterStop_ = false;
        stoppedAtBlock_.reset();
        const uint64_t start = linear(UC_X86_REG_CS, UC_X86_REG_EIP);
        const uc_err error = uc_emu_start(uc_, start, until, 0, interruptWaits ? 1 : 0);
        if (stoppedAtBlock_)
            setReg(UC_X86_REG_EIP, static_cast<uint32_t>(*stoppedAtBlock_ - (reg(UC_X86_REG_CS) << 4)) & 0xFFFF);
        if (error == UC_ERR_OK && linear(UC_X86_REG_CS, UC_X86_REG_EIP) == until) return;
        if (error == UC_ERR_INSN_INVALID && pc::isBiosHandler(here())) {
            // The trap of a ROM stub at one of the BIOS's interrupt entries: the BIOS model
            // handles the interrupt, and the stub's iret after the two-byte trap returns.
            const pc::FarAddress stub = here();
            guarded([&] { pc_.runInterruptHandler(stub); });
            setReg(UC_X86_REG_EIP, stub.offset + 2u);
            continue;
        }
        if (error != UC_ERR_OK && fault.empty())
            fault = std::string("emulator: ") + uc_strerror(error) + " at " + where();
        const bool expected =
            interruptWaits || resumeAfterStop_ || (interruptsEnabled() && pc_.interruptController().pendingVector());
        if (!expected && pc_.running() && fault.empty()) fault = "the program stopped at " + where();
    }
}

bool DosRunner::Engine::runInterruptHandler(pc::FarAddress address) {
    // A handler that enabled interrupts would need a third emulator; none here does.
    if (uc_ != mainUc_) {
        stopWithFault("an interrupt inside an interrupt handler, which this runner does not nest,");
        return true;
    }
    if (!interruptUc_) startInterruptEngine();
    static constexpr int saved[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI,
                                    UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_DS,  UC_X86_REG_ES,
                                    UC_X86_REG_FS,  UC_X86_REG_GS,  UC_X86_REG_SS};
    uint32_t before[std::size(saved)];
    for (size_t i = 0; i < std::size(saved); ++i) before[i] = reg(saved[i]);
    const uint32_t flags = reg(UC_X86_REG_EFLAGS);
    const bool resume = resumeAfterStop_;
    const std::optional<uint64_t> block = stoppedAtBlock_;
    uc_ = interruptUc_;
    for (size_t i = 0; i < std::size(saved); ++i) setReg(saved[i], before[i]);
    push16(static_cast<uint16_t>(flags));
    push16(interruptReturn.segment);
    push16(interruptReturn.offset);
    setReg(UC_X86_REG_EFLAGS, flags & ~(interruptFlagBit | trapFlagBit));
    setReg(UC_X86_REG_CS, address.segment);
    setReg(UC_X86_REG_EIP, address.offset);
    execute(pc::linearAddress(interruptReturn.segment, interruptReturn.offset));
    if (fault.empty() && pc_.running()) {
        for (size_t i = 0; i < std::size(saved); ++i)
            if (reg(saved[i]) != before[i]) {
                stopWithFault("the interrupt handler at " + hex(address.segment, 4) + ":" + hex(address.offset, 4) +
                              " did not keep the interrupted code's registers; it returned");
                break;
            }
    }
    const std::string stopped = fault;
    uc_ = mainUc_;
    resumeAfterStop_ = resume;
    stoppedAtBlock_ = block;
    // A fault or an end found in the handler stops the program's emulator too.
    if (!stopped.empty() || !pc_.running()) uc_emu_stop(uc_);
    return true;
}

void DosRunner::Engine::push16(uint16_t value) {
    const uint16_t sp = static_cast<uint16_t>(reg(UC_X86_REG_SP) - 2);
    setReg(UC_X86_REG_SP, sp);
    pc_.memory().write16(pc::linearAddress(static_cast<uint16_t>(reg(UC_X86_REG_SS)), sp), value);
}

// As the processor takes a hardware interrupt: the controller names the vector, FLAGS, CS
// and IP go onto the stack, interrupts and single-stepping are disabled, and the vector's
// handler runs.
void DosRunner::Engine::takeInterrupt() {
    const uint8_t vector = pc_.interruptController().acknowledge();
    const uint32_t flags = reg(UC_X86_REG_EFLAGS);
    push16(static_cast<uint16_t>(flags));
    push16(static_cast<uint16_t>(reg(UC_X86_REG_CS)));
    push16(static_cast<uint16_t>(reg(UC_X86_REG_IP)));
    setReg(UC_X86_REG_EFLAGS, flags & ~(interruptFlagBit | trapFlagBit));
    const pc::FarAddress handler = pc_.interruptVector(vector);
    setReg(UC_X86_REG_CS, handler.segment);
    setReg(UC_X86_REG_EIP, handler.offset);
}

void DosRunner::Engine::interrupt(uint32_t number) {
    ServiceWindow window(*this);
    clockUp();
    switch (number) {
        case 0x10:
            videoService();
            break;
        case 0x16:
            keyboardService();
            break;
        case 0x21:
            dosService();
            break;
        default:
            stopWithFault("interrupt " + hex(number, 2) + "h, which this PC does not serve,");
            return;
    }
    stopIfOver();
}

void DosRunner::Engine::videoService() {
    const uint16_t ax = static_cast<uint16_t>(reg(UC_X86_REG_AX));
    const uint16_t first = static_cast<uint16_t>(reg(UC_X86_REG_BX));
    const uint16_t count = static_cast<uint16_t>(reg(UC_X86_REG_CX));
    if (ax >> 8 == 0x00) {
        pc_.biosSetVideoMode(static_cast<uint8_t>(ax));
    } else if (ax == 0x1012) {
        pc_.biosSetDacBlock(first, count, linear(UC_X86_REG_ES, UC_X86_REG_DX));
    } else if (ax == 0x1017) {
        const uint32_t table = linear(UC_X86_REG_ES, UC_X86_REG_DX);
        noteWrite(table, uint32_t{count} * 3);
        pc_.biosReadDacBlock(first, count, table);
    } else {
        stopWithFault("INT 10h function AX=" + hex(ax, 4) + "h, which this PC does not serve,");
    }
}

void DosRunner::Engine::keyboardService() {
    const uint8_t function = static_cast<uint8_t>(reg(UC_X86_REG_AX) >> 8);
    if (function == 0x00 && !pc_.biosKeyboard().peekKeystroke()) {
        // The BIOS waits with interrupts enabled until a key arrives: a retrace of time, then
        // the INT again, with the keyboard's interrupts taken in between.
        setReg(UC_X86_REG_EFLAGS, reg(UC_X86_REG_EFLAGS) | interruptFlagBit);
        setReg(UC_X86_REG_EIP, (reg(UC_X86_REG_IP) - 2) & 0xFFFF);
        resumeAfterStop_ = true;
        uc_emu_stop(uc_);
        pc_.runRetraces(1);
    } else if (function == 0x00) {
        setReg(UC_X86_REG_AX, pc_.biosTakeKeystroke());
    } else if (function == 0x01) {
        const bool waiting = pc_.biosKeystrokeWaiting();
        uint32_t flags = reg(UC_X86_REG_EFLAGS) & ~zeroFlagBit;
        if (!waiting) flags |= zeroFlagBit;
        setReg(UC_X86_REG_EFLAGS, flags);
        if (waiting) setReg(UC_X86_REG_AX, pc_.biosKeyboard().peekKeystroke().value_or(0));
    } else {
        stopWithFault("INT 16h function " + hex(function, 2) + "h, which this PC does not serve,");
    }
}

void DosRunner::Engine::dosService() {
    const uint16_t ax = static_cast<uint16_t>(reg(UC_X86_REG_AX));
    if (ax >> 8 == 0x09) {
        pc_.dosWriteString(static_cast<uint16_t>(reg(UC_X86_REG_DS)), static_cast<uint16_t>(reg(UC_X86_REG_DX)));
        setReg(UC_X86_REG_AX, (ax & 0xFF00) | '$');
    } else if (ax >> 8 == 0x4C) {
        pc_.dosExit(static_cast<uint8_t>(ax));
        uc_emu_stop(uc_);
    } else {
        stopWithFault("INT 21h function " + hex(ax >> 8, 2) + "h, which this DOS does not serve,");
    }
}

uint32_t DosRunner::Engine::portIn(uint32_t port, int size) {
    ServiceWindow window(*this);
    clockUp();
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= uint32_t{pc_.in8(static_cast<uint16_t>(port + i))} << (8 * i);
    stopIfOver();
    return value;
}

void DosRunner::Engine::portOut(uint32_t port, int size, uint32_t value) {
    ServiceWindow window(*this);
    clockUp();
    for (int i = 0; i < size; ++i) pc_.out8(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
    stopIfOver();
}

DosRunner::DosRunner(pc::VirtualPc& pc, std::span<const uint8_t> executable)
    : engine_(std::make_unique<Engine>(pc, executable)) {}
DosRunner::~DosRunner() = default;
void DosRunner::confineWrites(std::vector<Region> allowed) {
    engine_->confineWrites(std::move(allowed));
}
void DosRunner::clockInstructions(uint64_t instructionsPerSecond) {
    engine_->clockInstructions(instructionsPerSecond);
}

void DosRunner::countInstructions(Where where) {
    engine_->countInstructions(where);
}
void DosRunner::countStoresInto(Region region) {
    engine_->countStoresInto(region);
}
void DosRunner::checkAccesses() {
    engine_->checkAccesses();
}
host::RunOutcome DosRunner::run() {
    return engine_->run();
}
uint64_t DosRunner::instructions() const {
    return engine_->instructions;
}
uint64_t DosRunner::storesCounted() const {
    return engine_->stores;
}

uint64_t DosRunner::interruptInstructions() const {
    return engine_->interruptInstructions;
}
const std::unordered_map<uint32_t, uint64_t>& DosRunner::instructionsByAddress() const {
    return engine_->instructionsByAddress;
}
const std::vector<StrayWrite>& DosRunner::strayWrites() const {
    return engine_->strayWrites;
}
const std::string& DosRunner::fault() const {
    return engine_->fault;
}

}  // namespace runner
