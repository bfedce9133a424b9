#include "show_fixture.h"

#include <algorithm>

namespace fixture {

showfile::ShowImage plainShow() {
    showfile::ShowImage show = showfile::blankShow();
    PictureBlock& picture = show.picture();
    for (unsigned i = 0; i < 256; ++i) {
        picture.pictureDac[i * 3] = static_cast<uint8_t>(i % 64);
        picture.pictureDac[i * 3 + 1] = static_cast<uint8_t>((i / 4) % 64);
        picture.pictureDac[i * 3 + 2] = static_cast<uint8_t>(63 - i % 64);
    }
    for (unsigned y = 0; y < screenHeight; ++y)
        for (unsigned x = 0; x < screenWidth; ++x)
            picture.picturePixels[y * screenWidth + x] = static_cast<uint8_t>((x + y) % 256);
    return show;
}

void setScript(showfile::ShowImage& show, const std::vector<uint8_t>& script) {
    std::fill(std::begin(show.data().scrollScript), std::end(show.data().scrollScript), 0);
    std::copy(script.begin(), script.end(), show.data().scrollScript);
}

class Recorder : public pc::PcObserver {
public:
    explicit Recorder(RunOptions options) : options_(std::move(options)) {}

    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) override {
        if (options_.keepImages) images_.push_back(image);
        if (options_.onRetrace) options_.onRetrace(pc, image);
        const auto [first, last] = options_.keystrokesAt.equal_range(image.retrace);
        for (auto it = first; it != last; ++it) pc.biosKeyboard().storeKeystroke(it->second);
        if (image.retrace >= options_.maxRetraces) pc.requestStop();
    }

    std::vector<pc::ScanOutImage> images_;

private:
    RunOptions options_;
};

Run::Run() = default;
Run::Run(Run&&) noexcept = default;
Run::~Run() = default;

const std::vector<pc::ScanOutImage>& Run::images() const {
    return recorder->images_;
}

Run runShow(const showfile::ShowImage& show, RunOptions options) {
    const std::function<void(pc::VirtualPc&)> beforeRun = options.beforeRun;
    Run run;
    run.pc = std::make_unique<pc::VirtualPc>(options.settings);
    run.recorder = std::make_unique<Recorder>(std::move(options));
    run.recording = run.pc->addObserver(*run.recorder);
    run.machine = std::make_unique<host::HostMachine>(*run.pc, show.runnableImage());
    if (beforeRun) beforeRun(*run.pc);
    run.outcome = run.machine->run();
    return run;
}

Run recordingPc(RunOptions options) {
    Run run;
    run.pc = std::make_unique<pc::VirtualPc>(options.settings);
    run.recorder = std::make_unique<Recorder>(std::move(options));
    run.recording = run.pc->addObserver(*run.recorder);
    return run;
}

const ShowData& liveShowData(const pc::VirtualPc& pc) {
    return *reinterpret_cast<const ShowData*>(
        pc.memory().at(pc::linearAddress(host::loadSegment, 0) + showDataImageOffset));
}

bool pictureShownAroundBand(const Run& run, const showfile::ShowImage& show) {
    constexpr unsigned bandStart = 90 * screenWidth, bandEnd = 109 * screenWidth;
    const uint8_t* picture = show.picture().picturePixels;
    return std::equal(picture, picture + bandStart, run.frameMemory()) &&
           std::equal(picture + bandEnd, picture + screenBytes, run.frameMemory() + bandEnd);
}

}  // namespace fixture
