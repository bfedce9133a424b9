// `export -o FILE.wav`: the show's sound alone, synthesized from the card's writes of the
// same run as the pictures, its sample 0 the span's first retrace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "authoring/project.h"
#include "authoring_project_fixture.h"
#include "common/atomic_file.h"
#include "machine/host/host_machine.h"
#include "music_fixture.h"
#include "pc/timing.h"
#include "retrace_command.h"
#include "show_fixture.h"
#include "showfile/show_file.h"

namespace {

namespace fs = std::filesystem;

uint32_t little(const std::vector<uint8_t>& bytes, size_t at, unsigned size) {
    uint32_t value = 0;
    for (unsigned i = 0; i < size; ++i) value |= uint32_t(bytes[at + i]) << (8 * i);
    return value;
}

// Keyed on at 500 ms and off at 900 ms.
std::vector<uint8_t> sineTune() {
    return fixture::sineVoiceDro(500, 900);
}

class SoundExport : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("retrace-sound-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        if (!getenv("KEEP")) fs::remove_all(folder_);
    }

    std::vector<uint8_t> showFile(const std::string& musicTable) {
        authoring::MemoryFiles files = fixture::smallProject(std::string(fixture::smallProjectBase) + musicTable);
        files.files["tune.dro"] = sineTune();
        return showfile::serializeShowFile(authoring::buildProject(files).show);
    }

    fs::path folder_;
};

TEST_F(SoundExport, WavHoldsTheSpanWithEachWriteAtItsSample) {
    const std::vector<uint8_t> show = showFile("[music]\nfile = \"tune.dro\"\nloop = false\n");
    const fs::path showPath = folder_ / "show.exe";
    writeFileAtomically(showPath, show);

    // The dot of the key-on as the run makes it, on the PC export runs on.
    pc::OplWriteLog log;
    fixture::RunOptions options;
    options.maxRetraces = 400;
    options.settings = host::defaultSettings();
    options.beforeRun = [&log](pc::VirtualPc& pc) { pc.setOplRecorder(&log); };
    fixture::runShow(showfile::parseShowFile(show, "show.exe"), options);
    uint64_t keyOnDot = 0;
    for (const pc::OplWrite& write : log.writes)
        if (write.index == 0xB0 && (write.value & 0x20)) {
            keyOnDot = write.dot;
            break;
        }
    ASSERT_GT(keyOnDot, pc::retraceStartDot(30));

    // From 20 retraces before the key-on's, for 60 retraces: the note's 400 ms end within.
    const uint64_t first = (keyOnDot - pc::retraceStartDots) / pc::dotsPerFrame + 1 - 20, last = first + 59;
    const fs::path wav = folder_ / "tune.wav";
    const Result result = runRetrace("export " + showPath.string() + " --from " + std::to_string(first) + " --to " +
                                     std::to_string(last) + " -o " + wav.string());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<uint8_t> bytes = readWholeFile(wav, {1 << 20, "a sound file"});
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(little(bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(little(bytes, 20, 2), 1u) << "PCM";
    EXPECT_EQ(little(bytes, 22, 2), 2u) << "channels";
    EXPECT_EQ(little(bytes, 24, 4), 48000u) << "sample rate";
    EXPECT_EQ(little(bytes, 32, 2), 4u) << "bytes a sample frame";
    EXPECT_EQ(little(bytes, 34, 2), 16u) << "bits";
    EXPECT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
    const size_t samples = little(bytes, 40, 4) / 4;
    ASSERT_EQ(bytes.size(), 44 + samples * 4);
    // 60 retraces of 359 200 dots at 48 kHz: 41 089.93 samples.
    EXPECT_EQ(samples, (60 * pc::dotsPerFrame * 48000 + pc::dotsPerSecond / 2) / pc::dotsPerSecond);

    // A voice at full attenuation still gives -1 in the negative half of its wave, as the
    // chip's output of an operator is the complement of its level there: sound is more.
    const auto loud = [&](size_t sample) {
        return std::abs(int16_t(little(bytes, 44 + 4 * sample, 2))) > 1 ||
               std::abs(int16_t(little(bytes, 46 + 4 * sample, 2))) > 1;
    };
    const size_t keyOn = ((keyOnDot - pc::retraceStartDot(first)) * 48000 + pc::dotsPerSecond / 2) / pc::dotsPerSecond;
    ASSERT_LT(keyOn + 48000 / 10, samples);
    size_t firstLoud = 0;
    while (firstLoud < samples && !loud(firstLoud)) ++firstLoud;
    EXPECT_GE(firstLoud, keyOn) << "the sound starts before the key-on's sample";
    EXPECT_LE(firstLoud, keyOn + 2) << "the sound starts after the key-on's sample " << keyOn;
    // It goes on sounding: a 0 at a crossing now and then, never a silent millisecond.
    size_t silentRun = 0, longestSilence = 0;
    for (size_t sample = firstLoud; sample < keyOn + 48000 / 10; ++sample) {
        silentRun = loud(sample) ? 0 : silentRun + 1;
        longestSilence = std::max(longestSilence, silentRun);
    }
    EXPECT_LT(longestSilence, 48u);
}

TEST_F(SoundExport, ShowWithoutMusicIsAnErrorAndWritesNothing) {
    const fs::path showPath = folder_ / "silent.exe";
    writeFileAtomically(showPath, showFile(""));
    const fs::path wav = folder_ / "silent.wav";
    const Result result = runRetrace("export " + showPath.string() + " --to 20 -o " + wav.string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find(showPath.string() + ": has no music: a .wav export needs a show with a [music] tune"),
              std::string::npos)
        << result.output;
    EXPECT_FALSE(fs::exists(wav));
    const Result sized = runRetrace("export " + showPath.string() + " --size 64x48 -o " + wav.string());
    EXPECT_EQ(sized.exitCode, 1);
    EXPECT_NE(sized.output.find("--size shapes pictures"), std::string::npos) << sized.output;
}

}  // namespace
