#include "pc/virtual_pc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "pc/bios_timer.h"
#include "pc/timing.h"
#include "pc/vga/compose_image.h"

namespace pc {

namespace {

// The ROM stub at the BIOS's interrupt 9 entry: ud2, the trap an emulated processor stops
// at to let the BIOS model run, then iret.
constexpr uint8_t romHandlerStub[] = {0x0F, 0x0B, 0xCF};

}  // namespace

VirtualPc::VirtualPc(PcSettings settings) : settings_(std::move(settings)) {
    const uint32_t stub = linearAddress(biosKeyboardHandlerAddress.segment, biosKeyboardHandlerAddress.offset);
    const uint32_t timerStub = linearAddress(biosTimerHandlerAddress.segment, biosTimerHandlerAddress.offset);
    for (size_t i = 0; i < sizeof romHandlerStub; ++i) {
        memory_.write8(stub + static_cast<uint32_t>(i), romHandlerStub[i]);
        memory_.write8(timerStub + static_cast<uint32_t>(i), romHandlerStub[i]);
    }
    setInterruptVector(keyboardVector, biosKeyboardHandlerAddress);
    setInterruptVector(timerVector, biosTimerHandlerAddress);
    biosKeyboard_.reset();
    biosSetVideoMode(0x03);
    showDosPrompt();
}

void VirtualPc::showDosPrompt() {
    // A short session at the prompt: into the shows folder, a look at it, and the command
    // that started the show, with the cursor on the line after it.
    std::string program = settings_.startCommand;
    for (char& c : program) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string session =
        "\r\nC:\\>cd \\shows\r\n\r\nC:\\SHOWS>dir /w\r\n\r\n"
        " Volume in drive C is RETRACE\r\n Directory of C:\\SHOWS\r\n\r\n"
        "[.]             [..]            " +
        program +
        ".EXE\r\n"
        "        3 file(s)\r\n\r\nC:\\SHOWS>" +
        settings_.startCommand + "\r\n";
    for (char c : session) biosTeletype(static_cast<uint8_t>(c));
}

bool VirtualPc::inVerticalRetrace() const {
    const uint64_t inFrame = dots_ % dotsPerFrame;
    const uint64_t start = retraceSignalStart(dots_ / dotsPerFrame);
    return inFrame >= start && inFrame < start + retraceDots;
}

uint64_t VirtualPc::retraceSignalStart(uint64_t frame) const {
    return retraceStartDots + (frame == lateSignalFrame_ ? lateSignalDots_ : 0);
}

void VirtualPc::delayRetraceSignal(uint64_t frame, uint64_t dots) {
    // The signal stays within its frame: a delay that would carry it into the next is cut.
    lateSignalFrame_ = frame;
    lateSignalDots_ = std::min(dots, dotsPerFrame - retraceStartDots - retraceDots);
}

// The one place where time passes: the retraces, the keyboard's repeats and the timer's
// periods, in the order they fall (the timer first, then the keyboard, then the retrace at
// the same dot), each followed by the interrupts it raised. The loop reads the clock afresh
// at each step, since a step may itself run time (the BIOS's Pause does).
void VirtualPc::runUntilDot(uint64_t dot) {
    while (running()) {
        const uint64_t nextRetrace = retraceStartDot(retraces_ + 1);
        const uint64_t nextKey = keyboard_.nextEventDot();
        const uint64_t nextTimer = pit_.nextInterruptDot();
        const uint64_t next = std::min({nextRetrace, nextKey, nextTimer});
        if (next > dot) break;
        if (scanByBeam_) beam_.scanUntil(memory_, vga_, next);
        dots_ = std::max(dots_, next);
        if (nextTimer == next) {
            pit_.completePeriod();
            interruptController_.request(timerIrq);
        } else if (nextKey <= nextRetrace) {
            keyboard_.runRepeatsUntil(dots_);
        } else {
            startRetrace();
        }
        serviceInterrupts();
        if (stopAtProgramHandler_ && programHandlerRan_) return;
    }
    if (running() && dot > dots_) {
        if (scanByBeam_) beam_.scanUntil(memory_, vga_, dot);
        dots_ = dot;
    }
}

void VirtualPc::scanOutByBeam(BeamTiming timing) {
    beam_.setTiming(timing);
    if (scanByBeam_) return;
    scanByBeam_ = true;
    beam_.startFrame(retraces_ * dotsPerFrame, dots_);
}

void VirtualPc::setInterruptFlag(bool enabled) {
    interruptFlag_ = enabled;
    serviceInterrupts();
}

void VirtualPc::serviceInterrupts() {
    while (running() && interruptFlag_ && interruptController_.pendingVector()) takeInterrupt();
}

void VirtualPc::takeInterrupt() {
    const uint8_t vector = interruptController_.acknowledge();
    ++interruptsTaken_;
    // The processor enters the handler with interrupts disabled; its iret brings back the
    // interrupted code's flags, in which they were enabled.
    interruptFlag_ = false;
    ++handlersRunning_;
    struct Running {
        unsigned& count;
        ~Running() { --count; }
    } running{handlersRunning_};
    const FarAddress handler = interruptVector(vector);
    runInterruptHandler(handler);
    if (!isBiosHandler(handler)) programHandlerRan_ = true;
    interruptFlag_ = true;
}

void VirtualPc::runInterruptHandler(FarAddress address) {
    if (address == biosKeyboardHandlerAddress) {
        biosKeyboard_.handleInterrupt(*this);
        return;
    }
    if (address == biosTimerHandlerAddress) {
        biosTimerInterrupt(memory_, interruptController_);
        return;
    }
    if (programCode_ && programCode_->runInterruptHandler(address)) return;
    char where[16];
    std::snprintf(where, sizeof where, "%04X:%04X", address.segment, address.offset);
    throw std::logic_error(std::string("an interrupt went to ") + where + ", where the PC knows no handler");
}

FarAddress VirtualPc::interruptVector(uint8_t vector) const {
    return FarAddress{memory_.read16(vector * 4u), memory_.read16(vector * 4u + 2)};
}

void VirtualPc::setInterruptVector(uint8_t vector, FarAddress handler) {
    memory_.write16(vector * 4u, handler.offset);
    memory_.write16(vector * 4u + 2, handler.segment);
}

void VirtualPc::holdWhilePaused() {
    // With no program running there is nothing to hold: the pause stays noted until a key.
    if (!programCode_) return;
    const bool flag = interruptFlag_;
    interruptFlag_ = true;
    serviceInterrupts();
    while (running() && biosKeyboard_.paused()) {
        // Nobody can end the pause of a PC that nobody watches.
        if (observers_.empty() && keyboard_.nextEventDot() == UINT64_MAX) {
            requestStop();
            break;
        }
        runUntilDot(std::min(retraceStartDot(retraces_ + 1), keyboard_.nextEventDot()));
    }
    interruptFlag_ = flag;
}

void VirtualPc::runRetraces(uint64_t count) {
    const uint64_t target = retraces_ + count;
    while (running() && retraces_ < target) runUntilDot(retraceStartDot(retraces_ + 1));
}

void VirtualPc::spendMicroseconds(uint64_t microseconds) {
    if (microseconds) runUntilDot(dots_ + dotsFromMicroseconds(microseconds));
}

void VirtualPc::spendNanoseconds(uint64_t nanoseconds) {
    if (nanoseconds) runUntilDot(dots_ + dotsFromNanoseconds(nanoseconds));
}

ObserverRegistration VirtualPc::addObserver(PcObserver& observer) {
    observers_.push_back(&observer);
    return ObserverRegistration(*this, observer);
}

void VirtualPc::removeObserver(const PcObserver& observer) {
    // One registration, one place: an observer added twice stays for its other registration.
    if (const auto place = std::find(observers_.begin(), observers_.end(), &observer); place != observers_.end())
        observers_.erase(place);
}

void ObserverRegistration::release() {
    if (pc_) pc_->removeObserver(*observer_);
    pc_ = nullptr;
    observer_ = nullptr;
}

void VirtualPc::startRetrace() {
    ++retraces_;
    if (!observers_.empty()) {
        bool wanted = false;
        for (const PcObserver* observer : observers_) wanted = wanted || observer->wantsImage(*this, retraces_);
        if (wanted) {
            composeImageInto(image_);
        } else {
            image_.width = image_.height = 0;
            image_.retrace = retraces_;
        }
        for (PcObserver* observer : observers_) observer->retraceStarted(*this, image_);
    }
    vga_.crtc.latchStartAddress();
    // The next image is the frame that begins after this retrace's blanking.
    if (scanByBeam_) beam_.startFrame(retraces_ * dotsPerFrame, dots_);
}

ScanOutImage VirtualPc::composeImage() const {
    ScanOutImage image;
    composeImageInto(image);
    return image;
}

// Into an image that already has its buffer, so a run composes without allocating.
void VirtualPc::composeImageInto(ScanOutImage& image) const {
    if (vga_.mode == 0x13 && scanByBeam_ && beam_.complete()) {
        image.indices = beam_.indices();
        colourGraphicsImage(vga_, image);
    } else if (vga_.mode == 0x13) {
        composeGraphicsImage(memory_, vga_, image);
    } else {
        image.indices.clear();
        composeTextImage(memory_, vga_, retraces_, image);
    }
    image.retrace = retraces_;
}

ScanOutImage VirtualPc::composeImageAt(uint64_t retrace) const {
    ScanOutImage image;
    if (vga_.mode == 0x13) {
        composeImageInto(image);
    } else {
        composeTextImage(memory_, vga_, retrace, image);
    }
    image.retrace = retrace;
    return image;
}

void VirtualPc::requestStop() {
    if (running()) runEnd_ = RunEnd::Stopped;
}

void VirtualPc::reboot() {
    if (running()) runEnd_ = RunEnd::Rebooted;
}

uint8_t VirtualPc::readInputStatus(bool readAfterOplStatus) {
    const bool retrace = inVerticalRetrace();
    const uint8_t status = retrace ? 0x09 : 0x00;
    if (handlersRunning_ || readAfterOplStatus) {
        // A handler that sees the retrace tells the program so (the music's interrupt does):
        // the program's next wait then begins as after a read of its own that saw it.
        if (handlersRunning_ && retrace) lastReadRetrace_ = true;
        return status;
    }
    const bool changed = retrace != lastReadRetrace_;
    lastReadRetrace_ = retrace;
    if (programHandlerRan_) {
        programHandlerRan_ = false;
        return status;
    }
    if (changed) return status;
    const uint64_t inFrame = dots_ % dotsPerFrame;
    const uint64_t frameStart = dots_ - inFrame;
    const uint64_t signalStart = retraceSignalStart(dots_ / dotsPerFrame);
    stopAtProgramHandler_ = true;
    struct Stop {
        bool& flag;
        ~Stop() { flag = false; }
    } stop{stopAtProgramHandler_};
    if (retrace) {
        runUntilDot(frameStart + signalStart + retraceDots);
    } else if (inFrame < signalStart) {
        runUntilDot(frameStart + signalStart);
    } else {
        runUntilDot(frameStart + dotsPerFrame + retraceSignalStart(dots_ / dotsPerFrame + 1));
    }
    return status;
}

uint8_t VirtualPc::in8(uint16_t port) {
    const bool afterOplStatus = lastReadWasOplStatus_;
    lastReadWasOplStatus_ = port == oplIndexPort;
    switch (port) {
        case interruptCommandPort:
            return interruptController_.readCommand();
        case interruptMaskPort:
            return interruptController_.readMask();
        case keyboardDataPort:
            return keyboard_.readData();
        case systemControlPort:
            return keyboard_.readSystemControl();
        case keyboardStatusPort:
            return keyboard_.readStatus();
        case dacDataPort:
            return vga_.dac.readData();
        case crtcDataPort:
            return vga_.crtc.readData();
        case inputStatusPort:
            // The one port read that takes time.
            return readInputStatus(afterOplStatus);
        case pitChannel0Port:
            return pit_.readChannel0(dots_);
        case oplIndexPort:
            return settings_.oplCard ? opl_.readStatus(dots_) : 0xFF;
        default:
            return 0xFF;
    }
}

void VirtualPc::out8(uint16_t port, uint8_t value) {
    switch (port) {
        // Each of these can let an interrupt through: an end of interrupt, a mask cleared, a
        // byte acknowledged or a keyboard reply arriving.
        case interruptCommandPort:
            interruptController_.writeCommand(value);
            serviceInterrupts();
            break;
        case interruptMaskPort:
            interruptController_.writeMask(value);
            serviceInterrupts();
            break;
        case keyboardDataPort:
            keyboard_.writeData(value);
            serviceInterrupts();
            break;
        case systemControlPort:
            keyboard_.writeSystemControl(value);
            serviceInterrupts();
            break;
        case dacReadIndexPort:
            vga_.dac.setReadIndex(value);
            break;
        case dacWriteIndexPort:
            vga_.dac.setWriteIndex(value);
            break;
        case dacDataPort:
            vga_.dac.writeData(value);
            break;
        case crtcIndexPort:
            vga_.crtc.index = value;
            break;
        case crtcDataPort:
            vga_.crtc.writeData(value);
            break;
        case pitControlPort:
            pit_.writeControl(value, dots_);
            break;
        case pitChannel0Port:
            pit_.writeChannel0(value, dots_);
            break;
        case oplIndexPort:
            if (settings_.oplCard) opl_.writeIndex(value);
            break;
        case oplDataPort:
            if (settings_.oplCard) opl_.writeData(value, dots_);
            break;
        default:
            break;
    }
}

void VirtualPc::out16(uint16_t port, uint16_t value) {
    out8(port, static_cast<uint8_t>(value));
    out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

bool VirtualPc::biosKeystrokeWaiting() {
    spendMicroseconds(settings_.biosCosts.keyboardServiceMicroseconds);
    return biosKeyboard_.peekKeystroke().has_value();
}

uint16_t VirtualPc::biosTakeKeystroke() {
    spendMicroseconds(settings_.biosCosts.keyboardServiceMicroseconds);
    while (running()) {
        if (const auto keystroke = biosKeyboard_.takeKeystroke()) return *keystroke;
        // Nobody can press a key on a PC that nobody watches.
        if (observers_.empty()) {
            requestStop();
            break;
        }
        runRetraces(1);
    }
    return 0;
}

void VirtualPc::dosWriteString(uint16_t segment, uint16_t offset) {
    spendMicroseconds(settings_.biosCosts.dosServiceMicroseconds);
    for (uint32_t count = 0; count < 0x10000; ++count) {
        const uint8_t c = memory_.read8(linearAddress(segment, static_cast<uint16_t>(offset + count)));
        if (c == '$') break;
        dosOutput_ += static_cast<char>(c);
        if (settings_.standardOutputRedirected) continue;
        const auto put = [this](uint8_t byte) {
            if (settings_.ansiSys)
                ansiConsole_.write(*this, byte);
            else
                biosTeletype(byte);
        };
        if (c == '\t' && (!settings_.ansiSys || ansiConsole_.inText())) {
            do put(' ');
            while (cursorColumn() % 8 != 0);
        } else {
            put(c);
        }
    }
}

void VirtualPc::dosExit(uint8_t returnCode) {
    spendMicroseconds(settings_.biosCosts.dosServiceMicroseconds);
    if (!running()) return;
    exitCode_ = returnCode;
    runEnd_ = RunEnd::Exited;
}

}  // namespace pc
