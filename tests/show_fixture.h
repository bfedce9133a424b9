#pragma once
// Shows for tests, built field by field, and runs of them on a fresh virtual PC.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/host/host_machine.h"
#include "showfile/show_file.h"

namespace fixture {

// A valid plain show: OpenCut, CloseNone, a script of one glyph and Restart, a picture
// whose pixel at (x, y) has colour (x + y) % 256 and a palette of distinct colours.
showfile::ShowImage plainShow();
void setScript(showfile::ShowImage& show, const std::vector<uint8_t>& script);

struct RunOptions {
    uint64_t maxRetraces = 2000;
    // Keystrokes put into the BIOS buffer right after the given retrace.
    std::multimap<uint64_t, uint16_t> keystrokesAt;
    bool keepImages = false;
    // Called at every retrace, after the image is kept and before keys are stored.
    std::function<void(pc::VirtualPc&, const pc::ScanOutImage&)> onRetrace;
    pc::PcSettings settings;
    // Called once the show's image is loaded, before the show starts.
    std::function<void(pc::VirtualPc&)> beforeRun;
};

class Recorder;

struct Run {
    Run();
    Run(Run&&) noexcept;
    ~Run();

    std::unique_ptr<pc::VirtualPc> pc;
    std::unique_ptr<Recorder> recorder;
    pc::ObserverRegistration recording;
    std::unique_ptr<host::HostMachine> machine;
    host::RunOutcome outcome;

    // The images of every retrace, when the run kept them.
    const std::vector<pc::ScanOutImage>& images() const;

    const uint8_t* textCells() const { return pc->memory().at(pc::textMemoryLinear); }
    const uint8_t* frameMemory() const { return pc->memory().at(pc::frameMemoryLinear); }
    const ShowData& data() const { return machine->showData(); }
};

Run runShow(const showfile::ShowImage& show, RunOptions options = {});
// A fresh PC with the recorder of the options attached and no machine: for runs of the
// show on another machine than the host's.
Run recordingPc(RunOptions options);

// Whether frameMemory holds the plain show's picture everywhere but in the rows its
// scroller band covers (rows 90 to 108).
bool pictureShownAroundBand(const Run& run, const showfile::ShowImage& show);

constexpr uint16_t escKeystroke = 0x011B;

// The ShowData of the show running on the PC, as it stands in the PC's memory.
const ShowData& liveShowData(const pc::VirtualPc& pc);

}  // namespace fixture
