#include "app/music_summary.h"

#include <cstdio>

#include "authoring/music/opl_tune.h"
#include "showfile/show_music.h"

namespace {

std::string format(const char* pattern, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

std::string duration(double seconds) {
    const long tenths = std::lround(seconds * 1000);
    return format("%ld:%02ld.%03ld", tenths / 60000, tenths / 1000 % 60, tenths % 1000);
}

}  // namespace

std::vector<std::string> musicSummary(const showfile::ShowImage& show,
                                      const std::optional<authoring::MusicSource>& source) {
    if (show.music.empty()) return {"music:           none"};
    const showfile::MusicReading reading = showfile::readMusicBlock(show.music, "the show's music block");
    const MusicHeader& h = reading.block.header;
    const MusicSummary& s = reading.summary;
    const double rate = authoring::musicTicksPerSecond(h.pitDivisor);
    std::vector<std::string> lines;
    if (source) {
        lines.push_back(format("music:           %s (%zu bytes, %s)", source->file.c_str(), source->fileBytes,
                               source->format.c_str()));
        if (!source->bank.empty()) lines.push_back("  bank:          " + source->bank);
    } else {
        lines.push_back("music:           a music block");
    }
    lines.push_back(format(
        "  length:        %s (%u ticks at %.2f a second, PIT divisor %u), %s", duration(s.ticks / rate).c_str(),
        s.ticks, rate, h.pitDivisor ? h.pitDivisor : 65536u,
        h.flags & MusicLoops ? ("loops from " + duration((s.ticks - s.loopTicks) / rate)).c_str() : "plays once"));
    lines.push_back(format("  stream:        %u events, %u OPL2 register writes, at most %u in one tick", s.events,
                           s.writes, s.mostWritesAtOnce));
    lines.push_back(format("  bytes:         %u: header %zu, %u instruments %u, events %u", reading.block.blockBytes,
                           sizeof(MusicHeader), h.instrumentCount, h.instrumentCount * musicInstrumentBytes,
                           h.streamBytes));
    unsigned voices = 0;
    for (unsigned v = 0; v < musicVoices; ++v) voices += (s.voicesUsed >> v) & 1;
    std::string notes = format("  voices:        %u of %u keyed on; %u notes dropped for want of a voice", voices,
                               unsigned{musicVoices}, h.notesDropped);
    if (source && source->notes) notes += format(" (%u notes, at most %u at once)", source->notes, source->mostAtOnce);
    lines.push_back(notes);
    lines.push_back(format("  memory:        %zu of %u bytes up to the music's end",
                           showfile::musicImageOffset(show.image) + show.music.size(), showfile::musicMemoryLimit));
    return lines;
}
