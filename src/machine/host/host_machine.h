#pragma once
// The machine services of the core, on the virtual PC. A HostMachine loads a show's
// image into the PC's memory where DOS would load it and runs the core's runShow on it;
// while it runs, every service the core calls reaches this PC.
#include <cstdint>
#include <vector>

#include "music/music_driver.h"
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
// The rest of the player's work that shows, at DOSBox's 3000 instructions a millisecond, from
// the DOS build's instruction counts on the runner (prepareScroller: 221 774 for the built-in
// show's band of 18 x 329 pixels, 581 234 for one of 48 x 329, 36.4 a pixel and 6 000 more)
// and from DOSBox's captures (scripts/compare-dosbox.sh --cycles 3000 --model host):
// - a pre-show fade step: the player's pass over the palette, 5 968 instructions, and
//   DOSBox's BIOS load, 382 us: 2.37 ms, as DOSBox takes a 256-step pre-fade (42 retraces);
// - the band's set-up, 12.3 us a band pixel: 73 ms, 5 retraces, for the built-in show, so
//   that the opening's last picture stands as long as in DOSBox;
// - a band frame, 0.52 us a band pixel, charged when the show's key is taken: DOSBox's
//   closing fade shows 4, 11, 18 ... 53 steps at the retraces after the key, its first step
//   5.1 ms after the retrace of the show's last frame, and the host's DAC read before it
//   costs a whole step (2.04 ms), so the frame is charged 3.1 ms for the built-in show. The
//   DOS build's instructions for that frame, 17 500, would take 5.8 ms; DOSBox's own read
//   takes 0.38 ms.
constexpr uint32_t preShowDacBlockNanosecondsPerEntry = 2'370'000 / 256;
constexpr uint32_t bandSetUpNanosecondsPerPixel = 12'300;
constexpr uint32_t bandFrameNanosecondsPerPixel = 520;
// The music's timer interrupt, at DOSBox's 3000 instructions a millisecond: the driver's own
// instructions at a tick without a write, 68.9 on the runner (the DOS build's timer entry,
// its tick and its end of interrupt; tests/host_music_costs_test.cpp holds the two
// together), and each OPL write at the 100 us compare_music fits to DOSBox's own capture of
// the writes (97 to 107 us over three tunes; README), the write's instructions within it.
constexpr uint32_t musicInterruptNanoseconds = 23'000;
constexpr uint32_t musicOplWriteNanoseconds = 100'000;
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

    // The program's own work the PC's settings charge (pc::BiosCosts), at the service that
    // follows it; each reads the moment of the run from the calls so far.
    void chargeDacBlockLoad(uint16_t count);
    void chargeBandSetUp();
    void chargeBandFrame();
    void noteModeSet() { modeSet_ = true; }
    void noteBandDrawn() { bandDrawn_ = true; }
    // An OPL write's time, over the status reads that follow its index and its data: in the
    // music's interrupt, and before and after the music (the card's detection, the silence
    // when the show's key ends it, 28 writes that DOSBox takes 2.8 ms for).
    void chargeOplStatusReads(uint16_t port, uint16_t count);

private:
    uint32_t bandPixels();
    TimerVerdict runMusicInterrupt();
    void spendInFull(uint64_t nanoseconds);

    pc::VirtualPc& pc_;
    bool modeSet_ = false;
    bool bandFed_ = false;
    bool bandDrawn_ = false;
};

}  // namespace host
