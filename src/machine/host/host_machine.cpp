#include "machine/host/host_machine.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "machine/dos/player_layout.h"
#include "machine/keyboard_filter.h"
#include "machine/machine.h"
#include "music/music_driver.h"
#include "music/opl.h"
#include "pc/timing.h"
#include "scroller/scroller_frame.h"
#include "show/show_sequence.h"

namespace host {

namespace {

// The core's services are plain functions, as on the real machine; while a run is under
// way they reach the machine of that run. Runs on different threads stay apart.
thread_local HostMachine* activeMachine = nullptr;

// Thrown by a service once the run is over, to leave the core where it stands: the DOS
// exit service ends a process without returning, and so does a stopped PC.
struct RunOver {};

#ifdef __EMSCRIPTEN__
// In a web page the run is unwound by the page's player instead (src/web/page), which
// leaves the PC as it stands and never comes back.
extern "C" void retraceLeaveRun();
#endif

[[noreturn]] void leaveRun() {
#ifdef __EMSCRIPTEN__
    retraceLeaveRun();
    std::abort();
#else
    throw RunOver{};
#endif
}

HostMachine& machine() {
    if (!activeMachine) throw std::logic_error("a machine service was called outside a run");
    return *activeMachine;
}

pc::VirtualPc& activePc() {
    return machine().pc();
}

void leaveIfOver() {
    if (!activePc().running()) leaveRun();
}

uint32_t linearOf(const volatile void* pointer) {
    const auto* bytes = static_cast<const volatile uint8_t*>(pointer);
    const uint8_t* base = activePc().memory().data();
    if (bytes < base || bytes >= base + pc::memoryBytes)
        throw std::logic_error("a machine service was given memory outside the PC");
    return static_cast<uint32_t>(bytes - base);
}

}  // namespace

pc::PcSettings defaultSettings() {
    pc::PcSettings settings;
    settings.biosCosts.dacBlockNanosecondsPerEntry = dacBlockNanosecondsPerEntry;
    settings.biosCosts.preShowDacBlockNanosecondsPerEntry = preShowDacBlockNanosecondsPerEntry;
    settings.biosCosts.bandSetUpNanosecondsPerPixel = bandSetUpNanosecondsPerPixel;
    settings.biosCosts.bandFrameNanosecondsPerPixel = bandFrameNanosecondsPerPixel;
    settings.biosCosts.musicInterruptNanoseconds = musicInterruptNanoseconds;
    settings.biosCosts.musicOplWriteNanoseconds = musicOplWriteNanoseconds;
    return settings;
}

HostMachine::HostMachine(pc::VirtualPc& pc, const std::vector<uint8_t>& loadImage) : pc_(pc) {
    if (loadImage.size() < blocksEndImageOffset)
        throw std::invalid_argument("load image too short for the show's blocks");
    const uint32_t room = pc::frameMemoryLinear - imageLinear();
    std::memcpy(pc_.memory().at(imageLinear()), loadImage.data(), std::min<size_t>(loadImage.size(), room));
    pc_.setProgramCode(this);
}

HostMachine::~HostMachine() {
    pc_.setProgramCode(nullptr);
}

bool HostMachine::runInterruptHandler(pc::FarAddress address) {
    if (address != keyboardFilterAddress && address != timerInterruptAddress) return false;
    // The handlers are core code and reach the PC through the services, which need this
    // machine active; an interrupt outside a run makes it so for the handler's time.
    HostMachine* const interrupted = activeMachine;
    activeMachine = this;
    struct Restore {
        HostMachine* machine;
        ~Restore() { activeMachine = machine; }
    } restore{interrupted};
    if (address == timerInterruptAddress) {
        if (runMusicInterrupt() == TimerVerdict::Chain)
            pc_.runInterruptHandler(pc::FarAddress{previousTimerHandler.offset, previousTimerHandler.segment});
    } else if (keyboardFilter() == FilterVerdict::Pass) {
        pc_.runInterruptHandler(pc::FarAddress{previousKeyboardHandler.offset, previousKeyboardHandler.segment});
    }
    return true;
}

TimerVerdict HostMachine::runMusicInterrupt() {
    // The driver's instructions run before its end of interrupt; interrupts stay disabled
    // for the time either way, so charging them after it changes nothing the PC shows.
    const TimerVerdict verdict = musicTimerInterrupt();
    spendInFull(pc_.biosCosts().musicInterruptNanoseconds);
    return verdict;
}

void HostMachine::spendInFull(uint64_t nanoseconds) {
    // The PC's clock stops short of a time asked for when a poll of the retrace that an
    // interrupt came into is to look again; a handler's own time runs out in full.
    const uint64_t until = pc_.dots() + pc::dotsFromNanoseconds(nanoseconds);
    while (pc_.running() && pc_.dots() < until) pc_.runUntilDot(until);
}

void HostMachine::chargeOplStatusReads(uint16_t port, uint16_t count) {
    if (port != oplIndexPort) return;
    constexpr uint32_t readsPerWrite = oplReadsAfterIndex + oplReadsAfterData;
    spendInFull(uint64_t{pc_.biosCosts().musicOplWriteNanoseconds} * count / readsPerWrite);
}

uint32_t HostMachine::bandPixels() {
    const ShowData& show = showData();
    const Band band = bandGeometry(show.glyphHeight, show.glyphWidth, show.pathWidth);
    return uint32_t{band.rows} * band.visibleColumns;
}

void HostMachine::chargeDacBlockLoad(uint16_t count) {
    // The PC charges its own cost inside the load; a pre-show load takes the rest of its cost
    // here, before it.
    const pc::BiosCosts& costs = pc_.biosCosts();
    if (modeSet_ || costs.preShowDacBlockNanosecondsPerEntry <= costs.dacBlockNanosecondsPerEntry) return;
    pc_.spendNanoseconds(uint64_t{costs.preShowDacBlockNanosecondsPerEntry - costs.dacBlockNanosecondsPerEntry} *
                         count);
}

void HostMachine::chargeBandSetUp() {
    if (bandFed_ || !modeSet_) return;
    bandFed_ = true;
    pc_.spendNanoseconds(uint64_t{pc_.biosCosts().bandSetUpNanosecondsPerPixel} * bandPixels());
}

void HostMachine::chargeBandFrame() {
    if (!bandDrawn_) return;
    bandDrawn_ = false;
    pc_.spendNanoseconds(uint64_t{pc_.biosCosts().bandFrameNanosecondsPerPixel} * bandPixels());
}

uint32_t HostMachine::musicBlockLinear() const {
    const uint32_t player = imageLinear() + dos::playerImageOffset;
    dos::PlayerHeader header;
    std::memcpy(&header, pc_.memory().at(player), sizeof header);
    if (header.magic != dos::playerMagic || header.musicParagraphs == 0) return 0;
    return player + uint32_t{header.musicParagraphs} * 16;
}

ShowData& HostMachine::showData() {
    return *reinterpret_cast<ShowData*>(pc_.memory().at(imageLinear() + showDataImageOffset));
}

FontSheet& HostMachine::fontSheet() {
    return *reinterpret_cast<FontSheet*>(pc_.memory().at(imageLinear() + fontSheetImageOffset));
}

PictureBlock& HostMachine::pictureBlock() {
    return *reinterpret_cast<PictureBlock*>(pc_.memory().at(imageLinear() + pictureBlockImageOffset));
}

RunOutcome HostMachine::run() {
    if (activeMachine) throw std::logic_error("a show is already running on this thread");
    activeMachine = this;
    try {
        // Keys that reached the keyboard while the PC sat at the DOS prompt are handled
        // before the program starts.
        pc_.serviceInterrupts();
        if (pc_.running()) runShow();
    } catch (const RunOver&) {
    } catch (...) {
        activeMachine = nullptr;
        throw;
    }
    activeMachine = nullptr;
    return RunOutcome{pc_.runEnd(), pc_.exitCode(), pc_.retraces()};
}

}  // namespace host

// The machine services, on the active run's virtual PC.
using host::activePc;
using host::leaveIfOver;

ShowData& showData() {
    return host::machine().showData();
}
const FontSheet& fontSheet() {
    // Only the band's glyph feed reads the sheet; its first comes right after the set-up.
    host::machine().chargeBandSetUp();
    leaveIfOver();
    return host::machine().fontSheet();
}
const uint8_t* pictureDac() {
    return host::machine().pictureBlock().pictureDac;
}
const uint8_t* picturePixels() {
    return host::machine().pictureBlock().picturePixels;
}
uint8_t* frameMemory() {
    return activePc().memory().at(pc::frameMemoryLinear);
}
uint8_t* textMemory() {
    return activePc().memory().at(pc::textMemoryLinear);
}

uint32_t musicBlockRoom() {
    const uint32_t block = host::machine().musicBlockLinear();
    return block && block < pc::frameMemoryLinear ? pc::frameMemoryLinear - block : 0;
}

const uint8_t* musicBytes(uint32_t offset) {
    if (offset >= musicBlockRoom()) throw std::logic_error("a read of the music block past its room");
    return activePc().memory().at(host::machine().musicBlockLinear() + offset);
}

void moveShowBytes(uint8_t* destination, const uint8_t* source, uint16_t count) {
    // Upward, element by element, as the DOS machine's string moves run: a destination
    // above an overlapping source would read bytes already overwritten there.
    if (destination > source && destination < source + count)
        throw std::logic_error("a move within the show's data overlaps its source from above");
    std::memmove(destination, source, count);
}

void copyIntoShow(uint8_t* destination, const uint8_t* source, uint16_t count) {
    std::memmove(destination, source, count);
}

void copyPictureToFrame(uint16_t offset, uint16_t count) {
    std::memcpy(frameMemory() + offset, picturePixels() + offset, count);
}

void plotAlongPath(const uint8_t* pixels, const uint16_t* columns, uint16_t count, uint16_t origin) {
    host::machine().noteBandDrawn();
    uint8_t* screen = frameMemory();
    for (uint16_t i = 0; i < count; ++i) screen[static_cast<uint16_t>(columns[i] + origin)] = pixels[i];
}

void plotChangesAlongPath(const uint8_t* pixels, uint16_t back, const uint16_t* columns, uint16_t origin,
                          const BandRun* runs) {
    host::machine().noteBandDrawn();
    uint8_t* screen = frameMemory();
    for (; runs->count != 0; ++runs)
        for (uint16_t i = runs->first; i < runs->first + runs->count; ++i)
            if (pixels[i] != pixels[i - back]) screen[static_cast<uint16_t>(columns[i] + origin)] = pixels[i];
}

void portOutBytes(uint16_t port, const uint8_t* bytes, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) portOut8(port, bytes[i]);
}

uint8_t portIn8(uint16_t port) {
    const uint8_t value = activePc().in8(port);
    leaveIfOver();
    return value;
}

void portReadDelay(uint16_t port, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) portIn8(port);
    host::machine().chargeOplStatusReads(port, count);
    leaveIfOver();
}

void portOut8(uint16_t port, uint8_t value) {
    activePc().out8(port, value);
    leaveIfOver();
}

void portOut16(uint16_t port, uint16_t value) {
    activePc().out16(port, value);
    leaveIfOver();
}

void disableInterrupts() {
    activePc().setInterruptFlag(false);
}

void enableInterrupts() {
    activePc().setInterruptFlag(true);
    leaveIfOver();
}

FarAddress readInterruptVector(uint8_t vector) {
    const pc::FarAddress handler = activePc().interruptVector(vector);
    return FarAddress{handler.offset, handler.segment};
}

void writeInterruptVector(uint8_t vector, FarAddress handler) {
    activePc().setInterruptVector(vector, pc::FarAddress{handler.offset, handler.segment});
}

FarAddress keyboardFilterEntry() {
    return FarAddress{host::keyboardFilterAddress.offset, host::keyboardFilterAddress.segment};
}

FarAddress timerInterruptEntry() {
    return FarAddress{host::timerInterruptAddress.offset, host::timerInterruptAddress.segment};
}

void biosSetVideoMode(uint8_t mode) {
    host::machine().noteModeSet();
    activePc().biosSetVideoMode(mode);
    leaveIfOver();
}

void biosSetDacBlock(uint16_t first, uint16_t count, const uint8_t* table) {
    host::machine().chargeDacBlockLoad(count);
    leaveIfOver();
    activePc().biosSetDacBlock(first, count, host::linearOf(table));
    leaveIfOver();
}

void biosReadDacBlock(uint16_t first, uint16_t count, uint8_t* table) {
    activePc().biosReadDacBlock(first, count, host::linearOf(table));
    leaveIfOver();
}

bool biosKeystrokeWaiting() {
    const bool waiting = activePc().biosKeystrokeWaiting();
    leaveIfOver();
    return waiting;
}

void biosTakeKeystroke() {
    // The frame loop's last frame drew the band before the key was looked for.
    host::machine().chargeBandFrame();
    leaveIfOver();
    activePc().biosTakeKeystroke();
    leaveIfOver();
}

void dosWriteString(const uint8_t* text) {
    // DS:DX as DOS receives it from the player: DS on the ShowData paragraph.
    const uint32_t linear = host::linearOf(text);
    const uint32_t segmentBase = host::linearOf(&showData()) & ~0x0Fu;
    const uint32_t base = linear - segmentBase < 0x10000 ? segmentBase : linear & ~0x0Fu;
    activePc().dosWriteString(static_cast<uint16_t>(base >> 4), static_cast<uint16_t>(linear - base));
    leaveIfOver();
}

void dosExit(uint8_t returnCode) {
    // Whatever way the show ends, DOS gets its timer and vector 8 back.
    stopMusic();
    activePc().dosExit(returnCode);
    host::leaveRun();
}
