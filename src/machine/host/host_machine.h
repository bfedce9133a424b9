#pragma once
// The machine services of the core, on the virtual PC. A HostMachine loads a show's
// image into the PC's memory where DOS would load it and runs the core's runShow on it;
// while it runs, every service the core calls reaches this PC.
#include <cstdint>
#include <vector>

#include "pc/virtual_pc.h"
#include "show/show_data.h"

namespace host {

// DOS gives the program its memory right after its PSP; the image starts here.
constexpr uint16_t loadSegment = 0x1000;
// Where vector 9 points while the filter is hooked: inside the player's code, at the start
// of the load image, where the DOS build has its code too.
constexpr pc::FarAddress keyboardFilterAddress{0x0100, loadSegment};
// Where vector 8 points while the music plays, beside it.
constexpr pc::FarAddress timerInterruptAddress{0x0104, loadSegment};

// What a DAC block call costs per entry on this machine, by default. Here the player's own
// work takes no time, so a fade step's pass over its 768 components is free and only the
// block load that ends it takes time: it is charged the whole step as DOSBox 0.74 shows it
// at its default pace for a real-mode program, 3000 instructions a millisecond, so that a
// fade lasts as long as it does there (9.4 retraces for the 65 calls of a fade-out). The
// step is measured by scripts/compare-dosbox.sh --cycles 3000 --esc-after 2 on a show that
// closes with a fade: 7.00 steps a retrace, 2.038 ms a step, of which DOSBox's BIOS load is
// 0.38 ms (pc::BiosCosts) and the player's pass the rest.
constexpr uint32_t dacBlockNanosecondsPerEntry = 2'038'000 / 256;
// The PC a host run starts on, unless a user chose otherwise.
pc::PcSettings defaultSettings();

struct RunOutcome {
    pc::RunEnd end = pc::RunEnd::Running;
    uint8_t exitCode = 0;
    uint64_t retraces = 0;
};

// The player's code as the PC's interrupts reach it: the keyboard filter and the music's
// timer interrupt, and from each the previous handler through the vector it kept.
class HostMachine : public pc::ProgramCode {
public:
    HostMachine(pc::VirtualPc& pc, const std::vector<uint8_t>& loadImage);
    ~HostMachine() override;
    HostMachine(const HostMachine&) = delete;
    HostMachine& operator=(const HostMachine&) = delete;

    // Runs the show until it exits through DOS, the PC is stopped or rebooted.
    RunOutcome run();

    pc::VirtualPc& pc() { return pc_; }
    uint32_t imageLinear() const { return pc::linearAddress(loadSegment, 0); }
    ShowData& showData();
    FontSheet& fontSheet();
    PictureBlock& pictureBlock();
    // Where the show's music block starts in the PC's memory, from the player's header in
    // the load image as the DOS player reads its own; 0 when there is none.
    uint32_t musicBlockLinear() const;

    bool runInterruptHandler(pc::FarAddress address) override;

private:
    pc::VirtualPc& pc_;
};

}  // namespace host
