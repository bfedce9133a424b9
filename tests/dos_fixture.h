#pragma once
// Runs of a show's DOS executable on the x86 runner, recorded like host runs, and the
// comparison of the two.
#include <string>
#include <vector>

#include "runner/dos_runner.h"
#include "show_fixture.h"

namespace fixture {

struct DosRun {
    // The PC, the recorder and the outcome; no host machine.
    Run run;
    std::vector<runner::StrayWrite> strayWrites;
    std::string fault;
    uint64_t instructions = 0;
    // The depth the player's stack reached, and the room it has.
    uint32_t stackBytesUsed = 0;
    uint32_t stackBytes = 0;

    const ShowData& data() const;
};

struct DosChecks {
    bool confineWrites = true;
    bool countInstructions = false;
    // Every access inside its segment's 64 KB, and no protected-mode instruction. The check
    // decodes every instruction the player runs; the sanitizer build runs the same shows
    // for the memory safety of the runner and the PC, and leaves this check to the plain
    // build, where it costs a fraction of the time.
#if defined(RETRACE_SANITIZED)
    bool checkAccesses = false;
#else
    bool checkAccesses = true;
#endif
    // The processor's speed (DosRunner::clockInstructions); 0: the player's work is free.
    uint64_t instructionsPerSecond = 0;
};

// The show as retrace writes it, run on the runner under the same options as a host run.
DosRun runShowOnRunner(const showfile::ShowImage& show, RunOptions options = {}, DosChecks checks = {});
// A show file's bytes as they are, run the same way.
DosRun runExecutableOnRunner(const std::vector<uint8_t>& executable, RunOptions options = {}, DosChecks checks = {});

// Where the DOS player may write: the working fields of ShowData, the two video memory
// windows, vectors 8 and 9, and its own variables and stacks.
std::vector<runner::Region> allowedWrites();

// Runs the show on the host and on the runner under the same options. Everything a front
// end sees of both runs must agree: the images at every retrace, the end, the exit code,
// the DOS output, the final text screen, cursor and DAC; and the DOS build must write only
// where allowedWrites() lets it. Adds a failure naming the show and the first difference.
void expectSameRun(const showfile::ShowImage& show, RunOptions options, const std::string& name);

std::string describe(const std::vector<runner::StrayWrite>& writes);

}  // namespace fixture
