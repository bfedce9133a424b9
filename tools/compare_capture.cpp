// Compares a video capture of a show with the model's run of the same show file under
// `--cpu`, retrace by retrace (scripts/compare-dosbox.sh runs it).
//
//   compare_capture MODEL_DIR CAPTURE
//
// MODEL_DIR: the output of `retrace render --cpu SPEED`, one scan-out a retrace.
// CAPTURE: the capture decoded to raw pal8 (capture_frames.h), one frame a retrace of the
//   machine that ran it.
//
// The capture is lined up with the model where the most frames are equal; every captured
// frame before a closing fade must then equal the model's frame at its retrace or one
// retrace either side, or be made of those frames pixel by pixel (torn elsewhere), and a closing fade must last as
// many retraces as the model's, give or take one. The key press that starts a fade comes at another moment of the show
// on each side, so the fade is compared by its length only. Exit 0 when both agree, 1 when not.
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture_alignment.h"
#include "capture_frames.h"
#include "pc/timing.h"

namespace {

using capture::Fade;

void printFade(const char* side, std::span<const std::string> frames, const std::optional<Fade>& fade) {
    if (fade) {
        const double steps = capture::fadeStepsPerRetrace(frames, *fade);
        std::printf("closing fade in the %s: %zu retraces, %.2f steps a retrace", side, fade->length, steps);
        if (steps > 0) std::printf(" (%.3f ms a step)", 1000.0 * pc::dotsPerFrame / (steps * pc::dotsPerSecond));
        std::printf("\n");
    } else
        std::printf("closing fade in the %s: none\n", side);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: compare_capture MODEL_DIR CAPTURE\n");
        return 2;
    }
    try {
        std::vector<capture::RenderedFrame> rendered = capture::readRenderedFrames(argv[1]);
        const std::vector<std::string> captured = capture::readCapturedFrames(argv[2]);
        if (captured.empty()) throw std::runtime_error(std::string(argv[2]) + ": no captured frame");

        // The model's frames by retrace, from its first; retraces outside the graphics mode
        // hold no frame.
        const uint64_t firstRetrace = rendered.front().retrace;
        const size_t modelRetraces = rendered.back().retrace - firstRetrace + 1;
        std::vector<std::string> modelKeys;
        size_t pairsDiffer = 0;
        for (capture::RenderedFrame& frame : rendered) {
            modelKeys.push_back(std::move(frame.key));
            pairsDiffer += frame.pairsDiffer ? 1 : 0;
        }
        std::vector<uint32_t> model(modelRetraces, capture::noFrame);
        std::vector<const std::string*> modelByRetrace(modelRetraces, nullptr);
        capture::FrameIds ids;
        for (size_t i = 0; i < rendered.size(); ++i) {
            model[rendered[i].retrace - firstRetrace] = ids.idOf(modelKeys[i]);
            modelByRetrace[rendered[i].retrace - firstRetrace] = &modelKeys[i];
        }
        const std::optional<Fade> capturedFade = capture::closingFade(captured);
        const std::optional<Fade> modelFade = capture::closingFade(modelKeys);
        const size_t beforeFade = capturedFade ? capturedFade->first - 1 : captured.size();
        std::vector<uint32_t> capturedIds;
        for (size_t i = 0; i < beforeFade; ++i) capturedIds.push_back(ids.idOf(captured[i]));

        capture::Agreement agreement = capture::alignCapture(capturedIds, model);
        capture::countTornFrames(agreement, std::span(captured).first(beforeFade), modelByRetrace);
        std::printf("captured frames: %zu, %zu of them before a closing fade\n", captured.size(), beforeFade);
        std::printf("lined up: captured frame 0 at the model's retrace %lld\n",
                    static_cast<long long>(static_cast<int64_t>(firstRetrace) + agreement.offset));
        std::printf(
            "compared: %llu; the model's frame at the same retrace: %llu, one retrace apart: %llu, "
            "torn elsewhere, made of the model's frames within one retrace: %llu, further or nowhere: %llu\n",
            static_cast<unsigned long long>(agreement.compared), static_cast<unsigned long long>(agreement.same),
            static_cast<unsigned long long>(agreement.oneApart), static_cast<unsigned long long>(agreement.torn),
            static_cast<unsigned long long>(agreement.further()));
        if (pairsDiffer)
            std::printf(
                "the model's frames split between the two scan lines of a pixel row: %zu, compared by the "
                "second, as DOSBox starts the lower part a scan line higher\n",
                pairsDiffer);
        printFade("capture", captured, capturedFade);
        printFade("model", modelKeys, modelFade);

        bool agrees = agreement.compared > 0 && agreement.further() == 0;
        if (agreement.compared < beforeFade) {
            std::printf("the model ran too few retraces to cover the capture: render more\n");
            agrees = false;
        }
        if (capturedFade.has_value() != modelFade.has_value() ||
            (capturedFade &&
             (capturedFade->length > modelFade->length + 1 || modelFade->length > capturedFade->length + 1)))
            agrees = false;
        std::printf("%s\n", agrees ? "agrees within one retrace" : "does not agree within one retrace");
        return agrees ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "compare_capture: %s\n", error.what());
        return 1;
    }
}
