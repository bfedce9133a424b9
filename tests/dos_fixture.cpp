#include "dos_fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "showfile/dos_player.h"

namespace fixture {

namespace {

constexpr uint32_t biosDataArea = 0x400;
constexpr uint32_t biosDataBytes = 0x100;

uint32_t showDataLinear() {
    return pc::linearAddress(host::loadSegment, 0) + showDataImageOffset;
}

uint32_t playerLinear() {
    return pc::linearAddress(host::loadSegment, 0) + dos::playerImageOffset;
}

runner::Region fields(size_t first, size_t end) {
    return runner::Region{showDataLinear() + static_cast<uint32_t>(first),
                          showDataLinear() + static_cast<uint32_t>(end)};
}

}  // namespace

const ShowData& DosRun::data() const {
    return liveShowData(*run.pc);
}

std::vector<runner::Region> allowedWrites() {
    const dos::PlayerHeader player = showfile::dosPlayerHeader();
    return {
        fields(offsetof(ShowData, scriptPos), offsetof(ShowData, scriptPos) + 2),
        fields(offsetof(ShowData, feedCount), offsetof(ShowData, reserved0636)),
        fields(offsetof(ShowData, cyclePalette), offsetof(ShowData, reserved863A)),
        fields(offsetof(ShowData, cycleCountdown), offsetof(ShowData, reserved8670)),
        fields(offsetof(ShowData, cycleTop), offsetof(ShowData, glyphHeight)),
        fields(offsetof(ShowData, scrollSpeed), offsetof(ShowData, scrollSpeed) + 2),
        {pc::frameMemoryLinear, pc::frameMemoryLinear + screenBytes},
        {pc::textMemoryLinear, pc::textMemoryLinear + endScreenBytes},
        {8 * 4, 10 * 4},
        {playerLinear() + player.writableStart, playerLinear() + player.stackTop},
    };
}

DosRun runShowOnRunner(const showfile::ShowImage& show, RunOptions options, DosChecks checks) {
    return runExecutableOnRunner(showfile::serializeShowFile(show), std::move(options), checks);
}

DosRun runExecutableOnRunner(const std::vector<uint8_t>& executable, RunOptions options, DosChecks checks) {
    const auto beforeRun = options.beforeRun;
    DosRun dos{.run = recordingPc(std::move(options))};
    runner::DosRunner runner(*dos.run.pc, executable);
    const dos::PlayerHeader player = showfile::dosPlayerHeader();
    // A show with music carries zeros where the stack lies, its block following the
    // player's memory: the stack is marked as DOS leaves the memory after a silent show's
    // image, so that what the run leaves marked is what it never used.
    uint8_t* stack = dos.run.pc->memory().at(playerLinear() + player.stackBottom);
    std::fill(stack, stack + (player.stackTop - player.stackBottom), runner::unclearedMemoryByte);
    if (beforeRun) beforeRun(*dos.run.pc);
    if (checks.confineWrites) runner.confineWrites(allowedWrites());
    if (checks.countInstructions) runner.countInstructions();
    if (checks.checkAccesses) runner.checkAccesses();
    runner.clockInstructions(checks.instructionsPerSecond);
    dos.run.outcome = runner.run();
    dos.strayWrites = runner.strayWrites();
    dos.fault = runner.fault();
    dos.instructions = runner.instructions();
    dos.stackBytes = player.stackTop - player.stackBottom;
    uint32_t untouched = 0;
    while (untouched < dos.stackBytes && stack[untouched] == runner::unclearedMemoryByte) ++untouched;
    dos.stackBytesUsed = dos.stackBytes - untouched;
    return dos;
}

namespace {

struct ImageDigest {
    uint64_t retrace;
    uint64_t hash;
    bool operator==(const ImageDigest&) const = default;
};

// Both runs keep a digest of each image rather than the image: a run of a thousand
// retraces would otherwise hold a gigabyte.
uint64_t digest(const pc::ScanOutImage& image) {
    uint64_t hash = 0xCBF29CE484222325u ^ (uint64_t{image.width} << 32 | image.height);
    for (uint32_t pixel : image.pixels) hash = (hash ^ pixel) * 0x100000001B3u;
    return hash;
}

RunOptions recordingDigests(RunOptions options, std::vector<ImageDigest>& digests) {
    options.keepImages = false;
    options.onRetrace = [&digests, next = options.onRetrace](pc::VirtualPc& pc, const pc::ScanOutImage& image) {
        digests.push_back(ImageDigest{image.retrace, digest(image)});
        if (next) next(pc, image);
    };
    return options;
}

}  // namespace

void expectSameRun(const showfile::ShowImage& show, RunOptions options, const std::string& name) {
    std::vector<ImageDigest> hostImages;
    std::vector<ImageDigest> dosImages;
    const Run host = runShow(show, recordingDigests(options, hostImages));
    const DosRun dos = runShowOnRunner(show, recordingDigests(options, dosImages));
    EXPECT_EQ(dos.fault, "") << name;
    EXPECT_EQ(dos.run.outcome.end, host.outcome.end) << name;
    EXPECT_EQ(dos.run.outcome.exitCode, host.outcome.exitCode) << name;
    EXPECT_EQ(dos.run.outcome.retraces, host.outcome.retraces) << name;
    EXPECT_EQ(dos.run.pc->dosOutput(), host.pc->dosOutput()) << name;
    EXPECT_EQ(dosImages.size(), hostImages.size()) << name;
    for (size_t i = 0; i < std::min(hostImages.size(), dosImages.size()); ++i) {
        if (!(hostImages[i] == dosImages[i])) {
            ADD_FAILURE() << name << ": the images of retrace " << hostImages[i].retrace << " differ";
            break;
        }
    }
    EXPECT_EQ(dos.run.pc->vga().mode, host.pc->vga().mode) << name;
    EXPECT_EQ(0, std::memcmp(dos.run.textCells(), host.textCells(), endScreenBytes)) << name << ": text screen";
    EXPECT_EQ(dos.run.pc->cursorRow(), host.pc->cursorRow()) << name;
    EXPECT_EQ(dos.run.pc->cursorColumn(), host.pc->cursorColumn()) << name;
    EXPECT_TRUE(dos.run.pc->vga().dac.entries == host.pc->vga().dac.entries) << name << ": the DACs differ";
    // The BIOS data area: the keystrokes left in the buffer, the shift state, the cursor.
    EXPECT_EQ(0, std::memcmp(dos.run.pc->memory().at(biosDataArea), host.pc->memory().at(biosDataArea), biosDataBytes))
        << name << ": the BIOS data areas differ";
    EXPECT_TRUE(dos.strayWrites.empty()) << name << ": stray writes: " << describe(dos.strayWrites);
    EXPECT_LT(dos.stackBytesUsed, dos.stackBytes) << name << ": the player's stack overflowed";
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
