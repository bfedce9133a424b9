#include "dos_fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "showfile/dos_player.h"

namespace fixture {

namespace {

uint32_t showDataLinear() {
    return pc::linearAddress(host::loadSegment, 0) + showDataImageOffset;
}

runner::Region fields(size_t first, size_t end) {
    return runner::Region{showDataLinear() + static_cast<uint32_t>(first),
                          showDataLinear() + static_cast<uint32_t>(end)};
}

}  // namespace

const ShowData& DosRun::data() const {
    return *reinterpret_cast<const ShowData*>(run.pc->memory().at(showDataLinear()));
}

std::vector<runner::Region> allowedWrites() {
    const dos::PlayerHeader player = showfile::dosPlayerHeader();
    const uint32_t playerLinear = pc::linearAddress(host::loadSegment, 0) + dos::playerImageOffset;
    return {
        fields(offsetof(ShowData, scriptPos), offsetof(ShowData, scriptPos) + 2),
        fields(offsetof(ShowData, feedCount), offsetof(ShowData, reserved0636)),
        fields(offsetof(ShowData, cyclePalette), offsetof(ShowData, reserved863A)),
        fields(offsetof(ShowData, cycleCountdown), offsetof(ShowData, reserved8670)),
        fields(offsetof(ShowData, cycleTop), offsetof(ShowData, glyphHeight)),
        fields(offsetof(ShowData, scrollSpeed), offsetof(ShowData, scrollSpeed) + 2),
        {pc::frameMemoryLinear, pc::frameMemoryLinear + screenBytes},
        {pc::textMemoryLinear, pc::textMemoryLinear + endScreenBytes},
        {9 * 4, 10 * 4},
        {playerLinear + player.writableStart, playerLinear + player.stackTop},
    };
}

DosRun runShowOnRunner(const showfile::ShowImage& show, RunOptions options, DosChecks checks) {
    DosRun dos{.run = recordingPc(std::move(options))};
    const std::vector<uint8_t> executable = showfile::serializeShowFile(show);
    runner::DosRunner runner(*dos.run.pc, executable);
    if (checks.confineWrites) runner.confineWrites(allowedWrites());
    if (checks.countInstructions) runner.countInstructions();
    dos.run.outcome = runner.run();
    dos.strayWrites = runner.strayWrites();
    dos.fault = runner.fault();
    dos.instructions = runner.instructions();
    return dos;
}

void expectSameRun(const Run& host, const DosRun& dos, const std::string& name) {
    EXPECT_EQ(dos.fault, "") << name;
    EXPECT_EQ(dos.run.outcome.end, host.outcome.end) << name;
    EXPECT_EQ(dos.run.outcome.exitCode, host.outcome.exitCode) << name;
    EXPECT_EQ(dos.run.outcome.retraces, host.outcome.retraces) << name;
    EXPECT_EQ(dos.run.pc->dosOutput(), host.pc->dosOutput()) << name;
    const auto& hostImages = host.images();
    const auto& dosImages = dos.run.images();
    EXPECT_EQ(dosImages.size(), hostImages.size()) << name;
    for (size_t i = 0; i < std::min(hostImages.size(), dosImages.size()); ++i) {
        const pc::ScanOutImage& a = hostImages[i];
        const pc::ScanOutImage& b = dosImages[i];
        if (a.retrace != b.retrace || a.width != b.width || a.height != b.height || a.pixels != b.pixels) {
            ADD_FAILURE() << name << ": the images of retrace " << a.retrace << " differ";
            break;
        }
    }
    EXPECT_EQ(dos.run.pc->vga().mode, host.pc->vga().mode) << name;
    EXPECT_EQ(0, std::memcmp(dos.run.textCells(), host.textCells(), endScreenBytes)) << name << ": text screen";
    EXPECT_EQ(dos.run.pc->cursorRow(), host.pc->cursorRow()) << name;
    EXPECT_EQ(dos.run.pc->cursorColumn(), host.pc->cursorColumn()) << name;
    EXPECT_TRUE(dos.run.pc->vga().dac.entries == host.pc->vga().dac.entries) << name << ": the DACs differ";
    EXPECT_TRUE(dos.strayWrites.empty()) << name << ": " << describe(dos.strayWrites);
}

std::string describe(const std::vector<runner::StrayWrite>& writes) {
    std::string text;
    for (size_t i = 0; i < writes.size() && i < 8; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%u bytes at %05X from %04X:%04X; ", writes[i].bytes, writes[i].linear,
                      writes[i].cs, writes[i].ip);
        text += line;
    }
    if (writes.size() > 8) text += "and more";
    return text;
}

}  // namespace fixture
