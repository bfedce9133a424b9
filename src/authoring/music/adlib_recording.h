#pragma once
// The AdLib formats AdPlug plays (RAD, HSC, A2M, D00, IMF, DRO and the rest), recorded as
// the register writes AdPlug's player makes: a chip of our own takes each write at the
// player's current time, and the player is stepped tick by tick at the rate it asks for.
#include <span>
#include <string>
#include <vector>

#include "authoring/music/opl_tune.h"
#include "authoring/project_files.h"

namespace authoring {

struct AdlibRecording {
    OplTune tune;
    std::string type;  // as AdPlug names the format
    // Writes the block cannot carry: to a second chip (dual OPL2 or OPL3) or to a register
    // an OPL2 lacks.
    uint32_t secondChipWrites = 0, otherWrites = 0;
    bool cutAtLimit = false;  // the tune did not end by itself within recordingLimitSeconds
};

constexpr double recordingLimitSeconds = 30 * 60;

// `name` is the file's name in the project, whose extension AdPlug goes by; files the
// format reads beside it (instrument files) are read through `files`. A file that no player
// takes is an InputError naming it.
AdlibRecording recordAdlibTune(std::span<const uint8_t> bytes, const std::string& name, const ProjectFiles& files,
                               uint16_t pitDivisor = defaultMusicPitDivisor);

}  // namespace authoring
