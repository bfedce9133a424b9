#include "authoring/music/adlib_recording.h"

#include <adplug/adplug.h>
#include <adplug/fprovide.h>
#include <adplug/opl.h>
#include <binstr.h>

#include <list>
#include <memory>

#include "common/input_error.h"

namespace authoring {

namespace {

class RecordingOpl : public Copl {
public:
    explicit RecordingOpl(AdlibRecording& out) : out_(out) { currType = TYPE_OPL2; }

    void write(int reg, int value) override {
        if (currChip != 0) {
            ++out_.secondChipWrites;
        } else if (reg < 1 || reg > musicHighestRegister) {
            ++out_.otherWrites;
        } else {
            out_.tune.events.push_back({tick, OplEvent::Write, static_cast<uint8_t>(reg), static_cast<uint8_t>(value)});
        }
    }
    // A reset of the chip: the stream starts from a silent chip, and the player writes what
    // it needs after this.
    void init() override {}

    uint32_t tick = 0;

private:
    AdlibRecording& out_;
};

// AdPlug opens files by name: the tune from the bytes given, anything else it asks for
// from the project.
class ProjectProvider : public CFileProvider {
public:
    ProjectProvider(std::span<const uint8_t> bytes, std::string name, const ProjectFiles& files)
        : tune_(bytes.begin(), bytes.end()), name_(std::move(name)), files_(files) {}

    binistream* open(std::string name) const override {
        std::vector<uint8_t>* bytes = &tune_;
        if (name != name_) {
            try {
                bytes = &others_.emplace_back(files_.read(name));
            } catch (const InputError&) {
                return nullptr;
            }
        }
        auto* stream = new binisstream(bytes->data(), bytes->size());
        stream->setFlag(binio::BigEndian, false);
        stream->setFlag(binio::FloatIEEE);
        return stream;
    }
    void close(binistream* stream) const override { delete stream; }

private:
    mutable std::vector<uint8_t> tune_;
    std::string name_;
    const ProjectFiles& files_;
    mutable std::list<std::vector<uint8_t>> others_;
};

}  // namespace

AdlibRecording recordAdlibTune(std::span<const uint8_t> bytes, const std::string& name, const ProjectFiles& files,
                               uint16_t pitDivisor) {
    AdlibRecording out;
    out.tune.pitDivisor = pitDivisor;
    RecordingOpl opl(out);
    const ProjectProvider provider(bytes, name, files);
    const std::unique_ptr<CPlayer> player(CAdPlug::factory(name, &opl, CAdPlug::players, provider));
    if (!player)
        throw InputError(files.displayName(name),
                         "not a tune retrace can read: neither a MIDI file nor a format AdPlug plays");
    out.type = player->gettype();
    // The writes of loading and rewinding come at time 0; each update's at the time the
    // steps before it add up to, each step lasting 1 / the rate the player asks for after it.
    double seconds = 0;
    bool playing = true;
    while (playing) {
        if (seconds >= recordingLimitSeconds) {
            out.cutAtLimit = true;
            break;
        }
        opl.tick = musicTickAt(seconds, pitDivisor);
        playing = player->update();
        if (!playing) break;
        const float rate = player->getrefresh();
        seconds += rate > 0 ? 1.0 / rate : 1.0 / 18.2;
    }
    out.tune.endTick = musicTickAt(seconds, pitDivisor);
    return out;
}

}  // namespace authoring
