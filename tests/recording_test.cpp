// A run recorded as render and export record it: which frames reach the sink, at which
// moments, where the run stops, and the screen a show left.
#include "recording.h"

#include <gtest/gtest.h>

#include <vector>

#include "export_formats.h"
#include "pc/timing.h"
#include "pc/virtual_pc.h"

namespace {

struct Seen {
    render::FrameTime time;
    uint64_t frameRetrace;  // the retrace the frame was composed for
    unsigned width;
    bool blinkOn;
};

class SeeingSink : public render::FrameSink {
public:
    explicit SeeingSink(bool pictures = true) : pictures_(pictures) {}
    void addFrame(const display::Frame& frame, render::FrameTime time) override {
        seen.push_back({time, frame.retrace, frame.width(), frame.text.blinkOn});
    }
    void finish(uint64_t) override {}
    bool wantsPictures() const override { return pictures_; }

    std::vector<Seen> seen;

private:
    bool pictures_;
};

std::vector<uint64_t> retracesOf(const std::vector<Seen>& seen) {
    std::vector<uint64_t> retraces;
    for (const Seen& frame : seen) retraces.push_back(frame.time.retrace);
    return retraces;
}

TEST(Recording, HandsTheScheduledFramesToTheSinkAndStopsAtTheLast) {
    for (const bool pictures : {true, false}) {
        pc::VirtualPc pc;
        render::FrameSchedule schedule = render::FrameSchedule::everyNth(3, 10);
        SeeingSink sink(pictures);
        KeyScript keys({});
        Recording recording(schedule, sink, keys);
        const pc::ObserverRegistration registration = pc.addObserver(recording);
        pc.runRetraces(50);
        EXPECT_EQ(pc.retraces(), 10u) << "stopped at the schedule's last retrace";
        ASSERT_EQ(retracesOf(sink.seen), (std::vector<uint64_t>{3, 6, 9}));
        for (size_t i = 0; i < sink.seen.size(); ++i) {
            EXPECT_EQ(sink.seen[i].time.frame, i);
            EXPECT_EQ(sink.seen[i].time.dot, i * 3 * pc::dotsPerFrame) << "dots since the first frame's retrace";
            EXPECT_EQ(sink.seen[i].frameRetrace, sink.seen[i].time.retrace);
            // A sink that wants no pictures gets the frame's time without its image.
            EXPECT_EQ(sink.seen[i].width, pictures ? pc::textScanWidth : 0u);
        }
    }
}

// Text mode's blinking characters are off from retrace 16 to 31: a held screen keeps the
// phase of the retrace the run ended at, a blinking one goes through them.
TEST(Recording, TheScreenLeftIsHeldOrBlinksThroughTheFramesLeft) {
    for (const ScreenLeft how : {ScreenLeft::Held, ScreenLeft::Blinking}) {
        pc::VirtualPc pc;
        render::FrameSchedule schedule(1, 40, render::retraceRate);
        SeeingSink sink;
        KeyScript keys({});
        Recording recording(schedule, sink, keys);
        const pc::ObserverRegistration registration = pc.addObserver(recording);
        pc.runRetraces(8);
        recording.recordScreenLeft(pc, how);
        ASSERT_EQ(sink.seen.size(), 40u);
        for (uint64_t retrace = 9; retrace <= 40; ++retrace) {
            const Seen& frame = sink.seen[retrace - 1];
            EXPECT_EQ(frame.time.retrace, retrace);
            EXPECT_EQ(frame.time.dot, (retrace - 1) * pc::dotsPerFrame);
            const bool blinking = how == ScreenLeft::Blinking;
            EXPECT_EQ(frame.frameRetrace, blinking ? retrace : 8u) << retrace;
            EXPECT_EQ(frame.blinkOn, !blinking || retrace < 16 || retrace > 31) << retrace;
        }
        EXPECT_TRUE(schedule.done());
    }
}

TEST(ExportFormats, EachExtensionChoosesItsRowAndFolderFormsNone) {
    struct Case {
        const char* file;
        const char* row;  // null: none
    };
    const Case cases[] = {
        {"a.gif", "gif"},    {"A.GIF", "gif"},   {"clip.mp4", "mp4"}, {"clip.Mkv", "mkv"}, {"x.webp", "webp"},
        {"tune.wav", "wav"}, {"p.html", "html"}, {"p.HTM", "html"},   {"frames", nullptr}, {"x.png", nullptr},
        {"x.raw", nullptr},  {"x.txt", nullptr}, {".gif", nullptr},
    };
    for (const Case& c : cases) {
        const ExportFormat* format = findExportFormat(c.file);
        if (!c.row) {
            EXPECT_EQ(format, nullptr) << c.file;
        } else {
            ASSERT_NE(format, nullptr) << c.file;
            EXPECT_EQ(format->name, c.row) << c.file;
        }
    }
    for (const ExportFormat& format : exportFormats()) {
        EXPECT_EQ(&exportFormatNamed(format.name), &format) << format.name;
        // Every form that records frames has a writer, a page its own.
        EXPECT_EQ(format.open != nullptr, format.kind != ExportKind::Page) << format.name;
        EXPECT_EQ(format.writePage != nullptr, format.kind == ExportKind::Page) << format.name;
    }
    EXPECT_THROW(exportFormatNamed("bmp"), std::logic_error);
}

TEST(ExportFormats, HelpNamesTheFileFormatsAndTheirDefaultRates) {
    EXPECT_EQ(describeExportFormats(),
              "GIF (.gif), MP4 H.264 (lossless with --lossless) (.mp4), lossless FFV1 in Matroska (.mkv), animated "
              "lossless WebP (.webp), the show's sound alone in WAV (.wav)");
    EXPECT_EQ(describeDefaultRates(), "GIF every second retrace, 35.043; the others every retrace, 70.086");
}

}  // namespace
