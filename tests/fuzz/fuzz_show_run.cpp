// A show file as anyone might hand it over, loaded and, when it loads, run for 300
// retraces on the virtual PC with keys pressed along the way. Nothing may change in the PC's
// memory outside the buffers a show owns: its working fields, the screen, the BIOS data
// area and the vectors the filter and the music hook. What the show wrote through DOS prints
// without a control byte that a terminal would obey.
//
// Input: 16 bytes of key schedule (eight pairs of retrace and key), then a show file. So
// that mutations land where a show's decisions are, input that does not start as a DOS
// executable is laid over the built-in show's configuration fields instead, from its exit
// message on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "builtin/builtin_show.h"
#include "common/input_error.h"
#include "machine/host/host_machine.h"
#include "render/dos_output_text.h"
#include "showfile/show_file.h"

namespace {

constexpr size_t scheduleBytes = 16;
constexpr uint64_t runRetraces = 300;
constexpr uint8_t canary = 0xA5;
constexpr uint32_t imageLinear = pc::linearAddress(host::loadSegment, 0);
constexpr uint32_t showDataLinear = imageLinear + showDataImageOffset;

// Keys a viewer might press: Esc and Space end shows, the others reach the BIOS and the filter.
constexpr uint16_t scheduleKeys[] = {0x01, 0x39, 0x1C, 0x1D,   0x38, 0xE053, 0x2A, 0x1E,
                                     0x46, 0x45, 0x3A, 0xE048, 0x3B, 0x0E,   0x0F, pc::pauseKey};

struct Range {
    uint32_t first, end;
};

#define FIELD(name)                                                                                   \
    Range {                                                                                           \
        showDataLinear + static_cast<uint32_t>(offsetof(ShowData, name)),                             \
            showDataLinear + static_cast<uint32_t>(offsetof(ShowData, name) + sizeof(ShowData::name)) \
    }
const Range allowedChanges[] = {
    {0x20, 0x28},  // vectors 8 (the music timer) and 9
    {0x400, 0x500},
    {pc::frameMemoryLinear, 0xC0000},
    FIELD(scriptPos),
    {FIELD(feedCount).first, FIELD(fadeInSteps).end},
    {FIELD(cyclePalette).first, FIELD(scrollBuffer).end},
    {FIELD(cycleCountdown).first, FIELD(splitLine).end},
    {FIELD(cycleTop).first, FIELD(cycleDelay).end},
    FIELD(scrollSpeed),
};
#undef FIELD

bool allowed(uint32_t address) {
    return std::any_of(std::begin(allowedChanges), std::end(allowedChanges),
                       [address](Range r) { return address >= r.first && address < r.end; });
}

class Schedule : public pc::PcObserver {
public:
    explicit Schedule(const uint8_t* bytes) : bytes_(bytes) {}

    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) override {
        for (size_t i = 0; i < scheduleBytes; i += 2) {
            const uint64_t at = bytes_[i] % runRetraces;
            const uint16_t key = scheduleKeys[bytes_[i + 1] % std::size(scheduleKeys)];
            // The high bit holds the key down for eight retraces, long enough to repeat.
            const uint64_t held = bytes_[i + 1] & 0x80 ? 8 : 0;
            if (image.retrace == at) pc.keyboard().keyDown(key);
            if (image.retrace == at + held) pc.keyboard().keyUp(key);
        }
        pc.serviceInterrupts();
        if (image.retrace >= runRetraces) pc.requestStop();
    }

private:
    const uint8_t* bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < scheduleBytes) return 0;
    const uint8_t* file = data + scheduleBytes;
    const size_t fileBytes = size - scheduleBytes;
    showfile::ShowImage show;
    if (fileBytes >= 2 && file[0] == 'M' && file[1] == 'Z') {
        try {
            show = showfile::parseShowFile({file, fileBytes}, "show.exe");
        } catch (const InputError&) {
            return 0;
        }
    } else {
        static const showfile::ShowImage builtin = builtin::builtinShow();
        show = builtin;
        uint8_t* fields = reinterpret_cast<uint8_t*>(&show.data()) + offsetof(ShowData, exitMessage);
        std::copy_n(file, std::min<size_t>(fileBytes, sizeof(ShowData) - offsetof(ShowData, exitMessage)), fields);
    }
    pc::VirtualPc pc;
    Schedule schedule(data);
    const pc::ObserverRegistration watching = pc.addObserver(schedule);
    const std::vector<uint8_t> image = show.runnableImage();
    host::HostMachine machine(pc, image);
    uint8_t* memory = pc.memory().data();
    const uint32_t imageEnd = imageLinear + static_cast<uint32_t>(image.size());
    std::fill(memory + 0x500, memory + imageLinear, canary);
    if (imageEnd < pc::frameMemoryLinear) std::fill(memory + imageEnd, memory + pc::frameMemoryLinear, canary);
    const std::vector<uint8_t> before(memory, memory + pc::memoryBytes);
    machine.run();
    // Whatever the show wrote through DOS prints without a control byte but the console's moves.
    for (const char c : render::dosOutputAsText(pc.dosOutput()))
        if (static_cast<uint8_t>(c) < 0x20 && c != '\r' && c != '\n' && c != '\t' && c != '\b') {
            std::fprintf(stderr, "DOS output printed with control byte %02X\n", static_cast<uint8_t>(c));
            std::abort();
        }
    for (uint32_t a = 0; a < pc::memoryBytes; ++a) {
        if (before[a] == memory[a] || allowed(a)) continue;
        std::fprintf(stderr, "stray write at %05X (ShowData offset %X): %02X became %02X\n", a, a - showDataLinear,
                     before[a], memory[a]);
        std::abort();
    }
    return 0;
}
