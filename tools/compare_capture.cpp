// Compares a video capture of a show with the model's run of the same show file under
// `--cpu`, retrace by retrace (scripts/compare-dosbox.sh runs it).
//
//   compare_capture [--last-show-retrace] MODEL_DIR CAPTURE
//
// MODEL_DIR: the output of `retrace render --cpu SPEED`, one scan-out a retrace.
// CAPTURE: the capture decoded to raw pal8 (capture_frames.h), one frame a retrace of the
//   machine that ran it.
//
// The capture is lined up with the model where the most frames are equal; every captured
// frame before a closing fade must then equal the model's frame at its retrace or one
// retrace either side, or be made of those frames pixel by pixel (torn elsewhere), and a closing fade must last as
// many retraces as the model's, give or take one. Its frames are compared with the model's DAC at the same retrace
// (the model runs with the key where the capture's show frames ended: compare-dosbox.sh) and the steps printed, but
// do not decide: the host and the model do not yet start and pace a fade step for step as DOSBox does. Exit 0 when
// both agree, 1 when not.
// --last-show-retrace prints the model's retrace of the last captured frame that is the
// model's at its retrace, for a second run of the model with the key at that moment.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture_alignment.h"
#include "capture_frames.h"
#include "capture_match.h"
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

// A closing fade frame by frame: each captured frame's DAC against the model's at the same
// retrace (the model ran with the key where the capture's show frames ended), and the
// brightest component of each, one unit a fade step.
uint8_t brightestComponent(const std::string& key) {
    uint8_t most = 0;
    for (size_t i = capture::framePixels; i < key.size(); ++i) most = std::max(most, static_cast<uint8_t>(key[i]));
    return most;
}

void printFadeFrameByFrame(std::span<const std::string> captured, const Fade& fade, int64_t offset,
                           std::span<const std::string* const> model) {
    const auto modelAt = [&](int64_t at) -> const std::string* {
        return at >= 0 && at < static_cast<int64_t>(model.size()) ? model[static_cast<size_t>(at)] : nullptr;
    };
    const auto sameDac = [](const std::string& a, const std::string* b) {
        return b && a.size() == b->size() &&
               a.compare(capture::framePixels, std::string::npos, *b, capture::framePixels) == 0;
    };
    size_t same = 0, oneApart = 0;
    std::string steps;
    for (size_t i = fade.first; i < fade.first + fade.length; ++i) {
        const int64_t at = static_cast<int64_t>(i) + offset;
        const std::string* here = modelAt(at);
        if (sameDac(captured[i], here))
            ++same;
        else if (sameDac(captured[i], modelAt(at - 1)) || sameDac(captured[i], modelAt(at + 1)))
            ++oneApart;
        steps += " " + std::to_string(brightestComponent(captured[i])) + "/" +
                 (here ? std::to_string(brightestComponent(*here)) : std::string("-"));
    }
    std::printf("closing fade frame by frame, brightest DAC component in the capture / the model:%s\n", steps.c_str());
    std::printf("closing fade frames with the model's DAC at the same retrace: %zu of %zu, one retrace apart: %zu\n",
                same, fade.length, oneApart);
}

}  // namespace

int main(int argc, char** argv) {
    const bool lastShowRetrace = argc == 4 && std::string(argv[1]) == "--last-show-retrace";
    if (argc != 3 && !lastShowRetrace) {
        std::fprintf(stderr, "usage: compare_capture [--last-show-retrace] MODEL_DIR CAPTURE\n");
        return 2;
    }
    const char* modelFolder = argv[argc - 2];
    const char* capture = argv[argc - 1];
    try {
        std::vector<capture::RenderedFrame> rendered = capture::readRenderedFrames(modelFolder);
        const std::vector<std::string> captured = capture::readCapturedFrames(capture);
        if (captured.empty()) throw std::runtime_error(std::string(capture) + ": no captured frame");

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
        if (lastShowRetrace) {
            // The model's retrace of the last captured frame that the model shows within one
            // retrace of its own: where the show's frames end on the other machine, before
            // its key.
            int64_t last = -1;
            for (size_t i = 0; i < capturedIds.size(); ++i)
                for (const int64_t apart : {0, -1, 1}) {
                    const int64_t at = static_cast<int64_t>(i) + agreement.offset + apart;
                    if (at >= 0 && at < static_cast<int64_t>(model.size()) &&
                        model[static_cast<size_t>(at)] == capturedIds[i]) {
                        last = at;
                        break;
                    }
                }
            if (last < 0) throw std::runtime_error("no captured frame is the model's at its retrace");
            std::printf("%lld\n", static_cast<long long>(static_cast<int64_t>(firstRetrace) + last));
            return 0;
        }
        capture::countTornFrames(agreement, std::span(captured).first(beforeFade), modelByRetrace);
        // The other machine's capture may go on for a few frames after the model's last one
        // in mode 0x13: DOSBox keeps drawing the graphics mode through its mode set, with
        // the BIOS's registers and palette half loaded. The model's run ended there, in
        // text mode, when its folder holds the text screen.
        const bool modelEndedInTextMode =
            std::filesystem::exists(std::filesystem::path(modelFolder) / "text-screen.txt");
        size_t afterModel = 0;
        for (size_t i = 0; i < beforeFade; ++i)
            afterModel += static_cast<int64_t>(i) + agreement.offset >= static_cast<int64_t>(modelRetraces) ? 1 : 0;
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
        if (capturedFade) printFadeFrameByFrame(captured, *capturedFade, agreement.offset, modelByRetrace);

        if (modelEndedInTextMode && afterModel > 0)
            std::printf("captured after the model's last frame of mode 0x13, during the switch to text mode: %zu\n",
                        afterModel);
        bool agrees = agreement.compared > 0 && agreement.further() == 0;
        constexpr size_t modeSetFrames = 8;
        if (agreement.compared + (modelEndedInTextMode ? std::min(afterModel, modeSetFrames) : 0) < beforeFade) {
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
