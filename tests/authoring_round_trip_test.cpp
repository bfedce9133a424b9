// Build, extract, build: the second show has the same three blocks as the first, byte for
// byte, whatever the project was made of and whatever the show holds in reserved bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "authoring/extract.h"
#include "authoring/project.h"
#include "authoring/show_check.h"
#include "authoring_project_fixture.h"
#include "builtin/builtin_show.h"
#include "common/atomic_file.h"
#include "common/input_error.h"
#include "show/effect_table.h"
#include "show_fixture.h"

namespace {

void expectSameBlocks(const showfile::ShowImage& a, const showfile::ShowImage& b, const std::string& what) {
    EXPECT_EQ(std::memcmp(a.fontSheet().pixels, b.fontSheet().pixels, screenBytes), 0) << what << ": FontSheet";
    EXPECT_EQ(std::memcmp(&a.data(), &b.data(), showDataBytes), 0) << what << ": ShowData";
    EXPECT_EQ(std::memcmp(&a.picture(), &b.picture(), pictureBlockBytes), 0) << what << ": PictureBlock";
}

void expectRoundTrip(const showfile::ShowImage& show, const std::string& what) {
    const authoring::MemoryFiles extracted = authoring::extractProject(show, what);
    const showfile::ShowImage rebuilt = authoring::buildProject(extracted).show;
    expectSameBlocks(show, rebuilt, what);
    // Taken apart a second time, the project is the same again.
    const authoring::MemoryFiles again = authoring::extractProject(rebuilt, what);
    EXPECT_EQ(again.files, extracted.files) << what;
}

TEST(RoundTrip, ProjectsBuildBackByteForByte) {
    const std::string base = fixture::smallProjectBase;
    const std::vector<std::pair<std::string, authoring::MemoryFiles>> projects{
        {"the example show", builtin::builtinProject()},
        {"plain", fixture::smallProject(base)},
        {"shapes", fixture::smallProject(base + R"(
[path]
points = [[0, 20], [100, 150], [319, 40]]
smooth = true
[rows]
below = 3
slant = 0.5
[effects]
pre = "fade"
open = "slide"
close = "fade"
open_tiles = "shuffle"
close_tiles = "columns"
seed = 99
slide_in_step = 4
slide_out_step = 7
[end]
screen = "end.txt"
attribute = 0x1E
length = 160
message = "bye\nnow"
)",
                                         "{cycle 1 5 0}AB{pause 3}{copy 0 4 10}{speed 5}C{speed 2}{pop restore}")},
        {"explicit tables", fixture::smallProject("banner = \"a banner, with \\\"quotes\\\"\"\n" + base + R"(
[effects]
open_tiles = [
 [159, 158, 157, 156, 155, 154, 153, 152, 151, 150, 149, 148, 147, 146, 145, 144],
 [143, 142, 141, 140, 139, 138, 137, 136, 135, 134, 133, 132, 131, 130, 129, 128],
 [127, 126, 125, 124, 123, 122, 121, 120, 119, 118, 117, 116, 115, 114, 113, 112],
 [111, 110, 109, 108, 107, 106, 105, 104, 103, 102, 101, 100, 99, 98, 97, 96],
 [95, 94, 93, 92, 91, 90, 89, 88, 87, 86, 85, 84, 83, 82, 81, 80],
 [79, 78, 77, 76, 75, 74, 73, 72, 71, 70, 69, 68, 67, 66, 65, 64],
 [63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48],
 [47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32],
 [31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16],
 [15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0]]
)")},
    };
    for (const auto& [name, files] : projects) {
        authoring::MemoryFiles project = files;
        project.put("end.txt", "THE END\n  of a small show");
        const showfile::ShowImage show = authoring::buildProject(project).show;
        expectRoundTrip(show, name);
    }
}

// A photo whose cycled and copied entries are given their colours in show.toml, with an
// area drawn in entries of its own: the colours are the show's, and come back through extract.
TEST(RoundTrip, ColoursAndCycleAreasComeBack) {
    std::string toml =
        "colours = { 10 = \"#1a4c8a\", \"11-13\" = [\"#ff0000\", \"#00ff00\", \"#0000ff\"], "
        "\"200-231\" = \"#000000..#ffffff\" }\n" +
        std::string(fixture::smallProjectBase);
    toml.replace(toml.find("picture.png"), 11, "picture.jpg");
    toml.replace(toml.find("[font]"), 0, "cycle_areas = [{ mask = \"mask.png\", entries = \"100-131\" }]\n");
    authoring::MemoryFiles project =
        fixture::smallProject(toml, "{cycle 200 232 1}{cycle 100 132 0}AB{copy 10 14 20}C{pop}{pop}");
    authoring::IndexedImage mask{400, 200, std::vector<uint8_t>(400 * 200), {{0, 0, 0}, {255, 255, 255}}};
    std::fill(mask.pixels.begin() + 400 * 150, mask.pixels.end(), 1);
    project.files["mask.png"] = authoring::encodePng(mask);
    project.files["picture.jpg"] =
        readWholeFile(std::filesystem::path(RETRACE_SOURCE_DIR) / "tests/fixtures/authoring/photo.jpg");
    const authoring::BuiltShow built = authoring::buildProject(project);
    EXPECT_TRUE(built.warnings.empty()) << built.warnings.front();
    const uint8_t* dac = built.show.picture().pictureDac;
    EXPECT_EQ(std::vector<uint8_t>(dac + 30, dac + 42),
              (std::vector<uint8_t>{0x1a >> 2, 0x4c >> 2, 0x8a >> 2, 63, 0, 0, 0, 63, 0, 0, 0, 63}));
    EXPECT_EQ(std::vector<uint8_t>(dac + 600, dac + 603), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(dac + 693, dac + 696), (std::vector<uint8_t>{63, 63, 63}));
    // No pixel of the photo takes an entry given a colour.
    size_t taken = 0;
    for (uint8_t p : built.show.picture().picturePixels) taken += (p >= 10 && p <= 13) || (p >= 200 && p <= 231);
    EXPECT_EQ(taken, 0u);
    EXPECT_GE(built.show.picture().picturePixels[199 * 320], 100);
    EXPECT_LE(built.show.picture().picturePixels[199 * 320], 131);
    expectRoundTrip(built.show, "colours and a cycle area over a photo");
}

TEST(RoundTrip, ReservedBytesWorkingFieldsAndOddTextsComeBack) {
    showfile::ShowImage show = fixture::plainShow();
    ShowData& d = show.data();
    std::memset(d.reserved8670, 0x0C, 312);
    std::memcpy(d.reserved8670 + 312, "ABC", 3);
    std::memcpy(d.banner, "banner\0with a NUL in it ........", 32);
    for (unsigned i = 0; i < 23; ++i) {
        d.exitMessage[2 * i] = '\n';
        d.exitMessage[2 * i + 1] = '\r';
    }
    std::memcpy(d.exitMessage + 46, "$$$$", 4);
    d.cyclePalette[100] = 7;
    d.tileIndex = 77;
    d.splitLine = 123;
    d.reserved8BF2 = 0xBEEF;
    d.pathColumns[d.pathWidth + 3] = 999;
    d.scrollScript[10] = 0x41;  // after the script's Restart: never read, kept all the same
    show.picture().reserved[2] = 9;
    show.fontSheet().pixels[63995] = 4;  // among the 11 bytes the sheet shares with ShowData
    d.glyphOffsets[200] = 63000 - 19 * 320;
    ASSERT_TRUE(authoring::checkShow(show).empty());
    expectRoundTrip(show, "odd show");
}

// A project names each effect of a table: extract writes its name and the name builds back
// to its code.
TEST(RoundTrip, EveryEffectIsExtractedByItsName) {
    struct Stage {
        const char* key;
        EffectLabels effects;
        uint8_t ShowData::*code;
    };
    for (const Stage& stage :
         {Stage{"pre", preEffectLabels, &ShowData::preEffect}, Stage{"open", openEffectLabels, &ShowData::openEffect},
          Stage{"close", closeEffectLabels, &ShowData::closeEffect}})
        for (const EffectLabel& effect : stage.effects) {
            const std::string what = std::string(stage.key) + " = " + effect.name;
            showfile::ShowImage show = fixture::plainShow();
            show.data().*stage.code = effect.code;
            const std::vector<uint8_t> toml = authoring::extractProject(show, what).files.at("show.toml");
            const std::string line = "\n" + std::string(stage.key) + " = \"" + effect.name + "\"\n";
            EXPECT_NE(std::string(toml.begin(), toml.end()).find(line), std::string::npos) << what;
            expectRoundTrip(show, what);
        }
}

TEST(RoundTrip, CommandsWriteTheSameShowFileAgain) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("retrace-round-trip-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const std::string retrace = RETRACE_BINARY;
    auto run = [&](const std::string& arguments) {
        return std::system((retrace + " " + arguments + " >/dev/null 2>&1").c_str());
    };
    ASSERT_EQ(run("new " + (folder / "new").string()), 0);
    ASSERT_EQ(run("build " + (folder / "new").string() + " -o " + (folder / "first.exe").string()), 0);
    ASSERT_EQ(run("extract " + (folder / "first.exe").string() + " -o " + (folder / "back").string()), 0);
    ASSERT_EQ(run("build " + (folder / "back").string() + " -o " + (folder / "second.exe").string()), 0);
    EXPECT_EQ(readWholeFile(folder / "first.exe"), readWholeFile(folder / "second.exe"));
    EXPECT_EQ(run("check " + (folder / "back").string()), 0);
    // A project folder stands wherever a show does.
    EXPECT_EQ(run("render " + (folder / "new").string() + " --frames 2 -o " + (folder / "frames").string()), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "frames" / "frame-000002.png"));
    // Nothing is written over an existing project.
    EXPECT_NE(run("new " + (folder / "new").string()), 0);
    EXPECT_NE(run("extract " + (folder / "first.exe").string() + " -o " + (folder / "back").string()), 0);
    std::filesystem::remove_all(folder);
}

TEST(Extract, AShowThatBreaksTheRulesIsReportedByItsFields) {
    struct Case {
        void (*breakShow)(ShowData&);
        const char* finding;
    };
    const std::vector<Case> cases{
        {[](ShowData& d) { d.preEffect = 9; }, "\n  preEffect (0x"},
        {[](ShowData& d) { d.glyphWidth = 0; }, "\n  glyphWidth (0x"},
        {[](ShowData& d) { d.scrollScript[0] = Restart; }, "\n  scrollScript[0] (0x"},
    };
    for (const Case& c : cases) {
        showfile::ShowImage show = fixture::plainShow();
        c.breakShow(show.data());
        try {
            authoring::extractProject(show, "odd.exe");
            ADD_FAILURE() << "extracted: " << c.finding;
        } catch (const InputError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("odd.exe: cannot be taken apart", 0), 0u) << message;
            EXPECT_NE(message.find(c.finding), std::string::npos) << message;
            EXPECT_EQ(message.find("show.toml"), std::string::npos) << message;
        }
    }
}

TEST(ExampleShow, TheBuiltInShowIsTheExampleProject) {
    const showfile::ShowImage fromFolder =
        authoring::buildProject(authoring::FolderFiles(std::filesystem::path(RETRACE_SOURCE_DIR) / "examples/harbour"))
            .show;
    expectSameBlocks(builtin::builtinShow(), fromFolder, "examples/harbour");
}

TEST(ExampleShow, TheGeneratorPaintsTheCommittedPictures) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("retrace-paint-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(std::system((std::string(RETRACE_PAINT_EXAMPLE) + " " + folder.string()).c_str()), 0);
    const std::filesystem::path committed = std::filesystem::path(RETRACE_SOURCE_DIR) / "examples/harbour";
    for (const char* name : {"picture.png", "font.png", "end.ans"})
        EXPECT_EQ(readWholeFile(folder / name), readWholeFile(committed / name))
            << name << " differs: run paint_example";
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

std::string showToml(const authoring::MemoryFiles& files) {
    const std::vector<uint8_t>& bytes = files.files.at("show.toml");
    return std::string(bytes.begin(), bytes.end());
}

TEST(Extract, GlyphMapIsWrittenAsRunsWhereItCanBe) {
    const std::string readable = showToml(authoring::extractProject(builtin::builtinShow(), "builtin"));
    EXPECT_NE(readable.find("fallback = \" \"\n"), std::string::npos);
    EXPECT_NE(readable.find("characters = \"456789:;<=>?@ABCDEFG\"\nat = [0, 20]\nstep = [16, 0]"), std::string::npos);
    EXPECT_EQ(readable.find("offsets = [\n  0,"), std::string::npos);

    // The commonest glyph belongs only to bytes no character names: the exact table.
    showfile::ShowImage show = fixture::plainShow();
    for (unsigned b = 0; b < 256; ++b) show.data().glyphOffsets[b] = static_cast<uint16_t>(b * 17);
    show.data().glyphOffsets[0] = 5000;
    show.data().glyphOffsets[255] = 5000;
    const authoring::MemoryFiles exact = authoring::extractProject(show, "odd");
    EXPECT_NE(showToml(exact).find("offsets = [\n  5000, 17, 34,"), std::string::npos);
    expectRoundTrip(show, "odd glyph table");
}

}  // namespace
