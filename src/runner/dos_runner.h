#pragma once
// Runs a show executable's own 16-bit code on an x86 emulator, on the same virtual PC the
// host machine uses: its port I/O reaches pc::VirtualPc::in8/out8, its INT 10h, 16h and
// 21h calls the PC's BIOS and DOS services, and its memory is the PC's memory. Time runs
// only where the PC lets it run, so a run is as deterministic as a host run, and both can
// be compared retrace by retrace.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "machine/host/host_machine.h"
#include "pc/virtual_pc.h"

namespace runner {

// Whether this build has the emulator; without it a DosRunner cannot be made.
bool available();

// What the memory after the load image holds when the program starts: DOS hands it over
// uncleared, and this is its stand-in for what was there before.
constexpr uint8_t unclearedMemoryByte = 0xE5;

// A range of linear addresses, first included, end excluded.
struct Region {
    uint32_t first;
    uint32_t end;
};

// A write the program made outside the regions it may write.
struct StrayWrite {
    uint32_t linear;
    uint32_t bytes;
    uint16_t cs;
    uint16_t ip;
};

class DosRunner {
public:
    // Loads the executable as DOS loads it: the PSP at host::loadSegment - 0x10, the load
    // image at host::loadSegment, where the host machine puts it too. Throws
    // std::invalid_argument for a file that is not an MZ executable this runner can load.
    DosRunner(pc::VirtualPc& pc, std::span<const uint8_t> executable);
    ~DosRunner();
    DosRunner(const DosRunner&) = delete;
    DosRunner& operator=(const DosRunner&) = delete;

    // From now on every write of the program, and every table a BIOS call fills for it, is
    // checked against these regions; the writes outside them are kept in strayWrites().
    void confineWrites(std::vector<Region> allowed);
    // Counts the instructions executed, at some cost in speed; with Where::ByAddress also
    // how many ran at each linear address (a rep string instruction counts once per
    // element, as it runs once per element).
    enum class Where { Total, ByAddress };
    void countInstructions(Where where = Where::Total);
    // From now on counts the program's stores into this region (a rep string store once per
    // element): what a frame costs on a bus where each store into video memory is slow.
    void countStoresInto(Region region);
    // How the instructions' time is counted, in units of which `instructionsPerSecond` pass
    // a second. PerInstruction: one an instruction executed, a rep string instruction one
    // an element and one more for the test that ends it, as a processor's count of
    // instructions. DosBoxCycles: as DOSBox 0.74's normal core counts its cycles, which
    // tests/dos/cycle_timing.S measures: a rep string instruction one an element and
    // nothing more (nothing at a count of 0), and a port access the I/O delay DOSBox adds
    // to it, a 1024th of the cycles a millisecond for a read and a 1365th for a write
    // (2 and 2 at 3000, 5 and 4 at 6000).
    enum class InstructionClock { PerInstruction, DosBoxCycles };
    // From now on every instruction the program executes lets the PC's clock run by its
    // share of a second at `instructionsPerSecond`, counted as `clock` says, so that the
    // program's own work takes time as on a processor of that speed: a frame that outlasts
    // its retrace misses it. The time is handed to the PC at the start of each block of
    // instructions and at each port access or BIOS or DOS call, so a retrace or a key's
    // interrupt can come anywhere in the program's work. Zero leaves the work free, as on
    // the host.
    void clockInstructions(uint64_t instructionsPerSecond, InstructionClock clock = InstructionClock::PerInstruction);
    // From now on the run stops with a fault at the first instruction that would reach past
    // its segment's 64 KB or that belongs to protected mode (access_check.h).
    void checkAccesses();

    // Runs until the program exits through DOS, the PC is stopped, or the program does
    // something this runner does not model (then fault() says what).
    host::RunOutcome run();

    uint64_t instructions() const;
    uint64_t storesCounted() const;
    // Of those, the instructions of the interrupt handlers the PC took while time ran inside
    // a port access, a BIOS or DOS call or the instructions' own time (the music's timer
    // interrupt, above all).
    uint64_t interruptInstructions() const;
    const std::unordered_map<uint32_t, uint64_t>& instructionsByAddress() const;
    const std::vector<StrayWrite>& strayWrites() const;
    const std::string& fault() const;

    class Engine;

private:
    std::unique_ptr<Engine> engine_;
};

}  // namespace runner
