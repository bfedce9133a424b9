#include "render/png_sequence.h"

#include <cstdio>

#include "pc/virtual_pc.h"

namespace render {

std::string pngFrameName(uint64_t retrace) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(retrace));
    return name;
}

PngSequence::PngSequence(const OutputFolder& folder, PngForm form, FrameSize crtSize, const pc::VirtualPc& pc)
    : files_(folder), form_(form), crtSize_(crtSize), pc_(pc) {}

bool PngSequence::readsVideoMemory() const {
    return form_ == PngForm::VideoMemory && pc_.vga().mode == 0x13;
}

bool PngSequence::wantsPictures() const {
    return !readsVideoMemory();
}

void PngSequence::addFrame(const display::Frame& frame, FrameTime time) {
    const std::string file = pngFrameName(time.retrace);
    if (readsVideoMemory()) {
        files_.writeVideoMemory(file, pc_.memory().at(pc::frameMemoryLinear), pc_.vga().dac.entries.data());
    } else if (form_ == PngForm::CrtLook) {
        files_.writeCrtLook(file, frame.image, crtSize_.width, crtSize_.height);
    } else {
        files_.writeScanOut(file, frame.image);
    }
    ++written_;
}

void PngSequence::finish(uint64_t) {
    files_.wait();
}

}  // namespace render
