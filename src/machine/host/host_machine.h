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

struct RunOutcome {
    pc::RunEnd end = pc::RunEnd::Running;
    uint8_t exitCode = 0;
    uint64_t retraces = 0;
};

// The player's code as the PC's interrupts reach it: the keyboard filter, and from it the
// previous handler through the vector it kept.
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

    bool runInterruptHandler(pc::FarAddress address) override;

private:
    pc::VirtualPc& pc_;
};

}  // namespace host
