// Compares a video capture of a show with the model's run of the same show file under
// `--cpu`, retrace by retrace (scripts/compare-dosbox.sh runs it).
//
//   compare_capture [--last-show-retrace] [--fade-length-only] [--memory RAW_DIR] MODEL_DIR CAPTURE
//
// MODEL_DIR: the output of `retrace render --cpu SPEED`, one scan-out a retrace.
// RAW_DIR: the same run's `render --raw`, video memory at each retrace: a frame torn
//   between the model's own torn frames may show a pixel only memory shows.
// CAPTURE: the capture decoded to raw pal8 (capture_frames.h), one frame a retrace of the
//   machine that ran it.
//
// The capture is lined up with the model where the most frames are equal; every captured
// frame before a closing fade must then equal the model's frame at its retrace or one
// retrace either side, or be made of those frames pixel by pixel (torn elsewhere), and a closing fade must last as
// many retraces as the model's, give or take one, and each of its frames lie within one fade step of the model's at
// the same retrace (the model runs with the key where the capture's show frames ended: compare-dosbox.sh).
// --fade-length-only prints the steps but lets the length alone decide, for a model known to pace its steps
// otherwise. Exit 0 when all agree, 1 when not.
// --last-show-retrace prints the model's retrace of the last captured frame that is the
// model's at its retrace, for a second run of the model with the key at that moment.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// A closing fade step for step: each captured frame's fade steps since the palette the fade
// started from, against the model's at the same retrace since the model's (the model ran
// with the key where the capture's show frames ended), from the frame after the capture's
// fade start, which may show the last band frame with the fade's first steps, to the fade's
// end. True when every frame is within one step of the model's: the machines pace their
// steps a little unevenly, DOSBox 6.86 to 7.00 steps a retrace at 3000 cycles from one run
// to the next.
bool fadeAgreesStepForStep(std::span<const std::string> captured, const Fade& fade, int64_t offset,
                           std::span<const std::string* const> model, const std::string& modelStart) {
    const size_t start = capture::fadeStartFrame(captured, fade);
    size_t within = 0, same = 0;
    std::string steps;
    const auto text = [](const std::optional<int>& count) { return count ? std::to_string(*count) : std::string("-"); };
    for (size_t i = start + 1; i < fade.first + fade.length; ++i) {
        const int64_t at = static_cast<int64_t>(i) + offset;
        const std::string* here =
            at >= 0 && at < static_cast<int64_t>(model.size()) ? model[static_cast<size_t>(at)] : nullptr;
        const std::optional<int> capturedSteps = capture::fadeStepsAfter(captured[start], captured[i]);
        const std::optional<int> modelSteps = here ? capture::fadeStepsAfter(modelStart, *here) : std::optional<int>{};
        if (capturedSteps && modelSteps && *capturedSteps == *modelSteps) ++same;
        if (capturedSteps && modelSteps && std::abs(*capturedSteps - *modelSteps) <= 1) ++within;
        steps += " " + text(capturedSteps) + "/" + text(modelSteps);
    }
    const size_t frames = fade.first + fade.length - start - 1;
    std::printf("closing fade step for step, fade steps in the capture / the model at the same retrace:%s\n",
                steps.c_str());
    std::printf("closing fade frames at the model's step at the same retrace: %zu of %zu, within one step: %zu\n", same,
                frames, within);
    return within == frames;
}

// Where the capture leaves the model: runs of captured frames by the retraces between the
// model's equal frame and the line-up, for a closer look at frames further than a retrace.
void printOffsetRuns(std::span<const uint32_t> captured, std::span<const uint32_t> model, int64_t lineUp) {
    constexpr int64_t reach = 30;
    constexpr size_t shownRuns = 24;
    const std::vector<capture::OffsetRun> runs = capture::offsetRuns(captured, model, lineUp, reach);
    std::string text;
    for (size_t i = 0; i < runs.size() && i < shownRuns; ++i)
        text += " " + std::to_string(runs[i].first) + "+" + std::to_string(runs[i].length) + ":" +
                (runs[i].offset ? std::to_string(*runs[i].offset) : std::string("none"));
    std::printf("captured frames by their retrace from the line-up (first+count:retraces):%s%s\n", text.c_str(),
                runs.size() > shownRuns ? " ..." : "");
}

}  // namespace

int main(int argc, char** argv) {
    bool lastShowRetrace = false, fadeLengthOnly = false;
    const char* memoryFolder = nullptr;
    std::vector<const char*> paths;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--last-show-retrace")
            lastShowRetrace = true;
        else if (argument == "--fade-length-only")
            fadeLengthOnly = true;
        else if (argument == "--memory" && i + 1 < argc)
            memoryFolder = argv[++i];
        else if (argument == "--memory")
            usage = true;
        else
            paths.push_back(argv[i]);
    }
    if (usage || paths.size() != 2 || paths[0][0] == '-' || paths[1][0] == '-') {
        std::fprintf(stderr,
                     "usage: compare_capture [--last-show-retrace] [--fade-length-only] [--memory RAW_DIR] MODEL_DIR "
                     "CAPTURE\n");
        return 2;
    }
    const char* modelFolder = paths[0];
    const char* capture = paths[1];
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
        // Video memory at each retrace of the same run (`render --raw`), where given.
        std::vector<capture::RenderedFrame> memoryFrames;
        if (memoryFolder) memoryFrames = capture::readRenderedFrames(memoryFolder);
        std::vector<const std::string*> memoryByRetrace(modelRetraces, nullptr);
        for (const capture::RenderedFrame& frame : memoryFrames)
            if (frame.retrace >= firstRetrace && frame.retrace - firstRetrace < modelRetraces)
                memoryByRetrace[frame.retrace - firstRetrace] = &frame.key;
        capture::countTornFrames(agreement, std::span(captured).first(beforeFade), modelByRetrace, memoryByRetrace);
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
            "torn elsewhere, made of the model's frames%s within one retrace: %llu, further or nowhere: %llu\n",
            static_cast<unsigned long long>(agreement.compared), static_cast<unsigned long long>(agreement.same),
            static_cast<unsigned long long>(agreement.oneApart), memoryFolder ? " or video memory" : "",
            static_cast<unsigned long long>(agreement.torn),
            static_cast<unsigned long long>(agreement.further()));
        if (pairsDiffer)
            std::printf(
                "the model's frames split between the two scan lines of a pixel row: %zu, compared by the "
                "second, as DOSBox starts the lower part a scan line higher\n",
                pairsDiffer);
        printFade("capture", captured, capturedFade);
        printFade("model", modelKeys, modelFade);
        const bool fadeStepForStep =
            !capturedFade || !modelFade || modelFade->first == 0 ||
            fadeAgreesStepForStep(captured, *capturedFade, agreement.offset, modelByRetrace,
                                  modelKeys[capture::fadeStartFrame(modelKeys, *modelFade)]);
        if (agreement.further() > 0) printOffsetRuns(capturedIds, model, agreement.offset);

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
        if (!fadeStepForStep && !fadeLengthOnly) agrees = false;
        std::printf("%s\n", agrees ? "agrees within one retrace" : "does not agree within one retrace");
        return agrees ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "compare_capture: %s\n", error.what());
        return 1;
    }
}
