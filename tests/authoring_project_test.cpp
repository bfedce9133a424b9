// Building a project: what each table of show.toml writes into the show, and the faults
// and warnings it reports, with the file and line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "authoring/end_screen.h"
#include "authoring/path_shapes.h"
#include "authoring/project.h"
#include "authoring_project_fixture.h"
#include "common/atomic_file.h"
#include "common/input_error.h"
#include "showfile/tile_orders.h"

namespace {

using fixture::smallProject;
const std::string base = fixture::smallProjectBase;

showfile::ShowImage build(const std::string& toml, const std::string& script = "HELLO ") {
    return authoring::buildProject(smallProject(toml, script)).show;
}

TEST(Project, BuildsEveryTableIntoItsFields) {
    const showfile::ShowImage show = build("banner = \"my show\"\n" + base + R"(
[effects]
pre = "fade"
open = "tiles"
close = "slide"
open_tiles = "diagonal-top-right"
close_tiles = "rows"
slide_in_step = 8
slide_out_step = 3
[rows]
below = 2
slant = 1
[end]
length = 2000
message = "bye\n"
[[font.glyph]]
character = "!"
at = [300, 100]
[[font.glyph]]
byte = 0x03
at = [10, 20]
)");
    const ShowData& d = show.data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.banner), 32), "my show" + std::string(25, ' '));
    EXPECT_EQ(d.preEffect, 2);
    EXPECT_EQ(d.openEffect, 3);
    EXPECT_EQ(d.closeEffect, 4);
    EXPECT_EQ(uint16_t{d.slideInStep}, 8);
    EXPECT_EQ(uint16_t{d.slideOutStep}, 3);
    const showfile::TileOrder sweep = showfile::diagonalSweep(showfile::Corner::TopRight);
    EXPECT_TRUE(std::equal(sweep.begin(), sweep.end(), d.openTileOrder));
    EXPECT_EQ(d.openTileOrder[0], showfile::tileCode(0, 15));
    EXPECT_EQ(d.closeTileOrder[17], showfile::tileCode(1, 1));
    EXPECT_EQ(uint16_t{d.rowSteps[0]}, 640);
    EXPECT_EQ(uint16_t{d.rowSteps[1]}, 319);
    EXPECT_EQ(uint16_t{d.endScreenLength}, 2000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.exitMessage), 6), std::string("bye\r\n$", 6));
    EXPECT_EQ(uint16_t{d.glyphWidth}, 8);
    EXPECT_EQ(uint16_t{d.glyphOffsets['A']}, 8);
    EXPECT_EQ(uint16_t{d.glyphOffsets['a']}, 8);  // lower case follows upper case
    EXPECT_EQ(uint16_t{d.glyphOffsets['Z']}, 26 * 8);
    EXPECT_EQ(uint16_t{d.glyphOffsets['!']}, 100 * 320 + 300);
    EXPECT_EQ(uint16_t{d.glyphOffsets[3]}, 20 * 320 + 10);
    EXPECT_EQ(uint16_t{d.glyphOffsets['7']}, 0);  // the fallback, " " at the sheet's origin
    EXPECT_EQ(show.picture().pictureDac[3], 4);   // (16, 239, 4) in six bits
    EXPECT_EQ(show.picture().pictureDac[4], 59);
    EXPECT_EQ(show.picture().picturePixels[20 * 320 + 40], 3);
    EXPECT_EQ(show.fontSheet().pixels[9], 2);
    EXPECT_EQ(std::memcmp(d.scrollScript, "HELLO \xE7\0", 8), 0);
}

// Empty values copy nothing: an empty banner is all spaces, an empty patch changes nothing
// (and neither reads from the null pointer an empty vector holds, which UBSan reports).
TEST(Project, EmptyBannerAndPatchWriteNothingOfTheirOwn) {
    const showfile::ShowImage plain = build(base);
    const showfile::ShowImage show = build("banner = \"\"\n" + base + R"(
[[patch]]
block = "data"
offset = 12
bytes = ""
)");
    ShowData expected = plain.data();
    std::memset(expected.banner, ' ', sizeof expected.banner);
    EXPECT_EQ(std::memcmp(&show.data(), &expected, sizeof expected), 0);
}

TEST(Project, FaultsNameFileLineAndColumn) {
    struct Case {
        std::string toml;
        std::string script;
        const char* message;
    };
    // Corner to corner 22 times: on the screen all along, and longer than the band's columns.
    std::string zigzag;
    for (int i = 0; i <= 22; ++i) zigzag += i % 2 ? "[319, 199], " : "[0, 0], ";
    const std::vector<Case> cases{
        {base + "[effects]\nopen = \"wipe\"\n", "A",
         "proj/show.toml:18:8: effects.open: \"wipe\" is no effect; choose \"cut\""},
        {base + "[effects]\nopen_tiles = \"zigzag\"\n", "A",
         "\"zigzag\" is no tile order; the orders are diagonal-bottom-left"},
        {base + "[effects]\nopen_tiles = [[0]]\n", "A", "give a name, 160 tile codes, or a grid of 10 rows of 16"},
        {base + "[rows]\nbelow = 300\n", "A", "proj/show.toml:18:9: rows.below is 300; it must be 0-199"},
        {base + "[path]\npoints = [[1, 2, 3]]\n", "A", "path.points: each point is [x, y]"},
        {base + "[path]\npoints = [[0, 170], [1e12, 170]]\n", "A",
         "proj/show.toml:18:22: path.points: x is 1e+12; it must be 0 to 319"},
        {base + "[path]\npoints = [[0, 170], [inf, 170]]\n", "A",
         "proj/show.toml:18:22: path.points: x must be a finite number, not nan or inf"},
        {base + "[path]\npoints = [[nan, 170]]\n", "A", "proj/show.toml:18:12: path.points: x must be a finite"},
        {base + "[path]\npoints = [[0, -1], [0, 200]]\n", "A", "proj/show.toml:18:15: path.points: y is -1"},
        {base + "[path]\npoints = [" + zigzag + "]\n", "A",
         "proj/show.toml:18:10: path.points: the line is 8272 pixels long: a column for each pixel is more than the "
         "8001 ShowData holds; give path.columns"},
        {base + "[rows]\nslant = nan\n", "A", "proj/show.toml:18:9: rows.slant must be a finite number"},
        {base + "[rows]\nslant = -inf\n", "A", "rows.slant must be a finite number"},
        {base + "[rows]\nslant = 1e300\n", "A", "proj/show.toml:18:9: rows.slant is 1e+300; it must be -320 to 320"},
        {base + "[end]\nmessage = \"5 $\"\n", "A", "holds a \"$\", which ends the message for DOS"},
        {base + "[end]\nmessage = \"" + std::string(50, 'x') + "\"\n", "A",
         "50 bytes with line breaks as CR LF; the message holds 49"},
        {base + "[end]\nscreen = \"none.bin\"\n", "A", "proj/none.bin: no such file"},
        {"banner = \"" + std::string(33, 'b') + "\"\n" + base, "A",
         "proj/show.toml:1:10: banner: longer than its 32 characters"},
        {base + "[font.x\n", "A", "proj/show.toml:17:8: "},
        {base, "A\n{slower}{slower}{slower}B", "proj/script.txt:2:17: slower at speed 0"},
        {base, "A{cycle 1 2 3}", "proj/script.txt:1:15: a pass leaves 1 colour cycle(s) running"},
        {base, std::string(4001, 'A'), "proj/script.txt:1:4001: the script is 4002 bytes"},
        {base, "{speed 255}{faster}A{slower}", "at speed 256 glyphs stand 256 columns apart"},
        {"[picture]\nfile = \"font.txt\"\n", "A", "proj/font.txt: no such file"},
        {"[font]\n", "A", "no [picture] table"},
        {base + "[[font.glyph]]\ncharacter = \"\xE4\xB8\xAD\"\nat = [0, 0]\n", "A", "code page 437 does not have"},
        {base + "[[font.glyph]]\ncharacter = \"A\"\nat = [0, 199]\n[effects]\npre = \"fade\"\n", "AB",
         "proj/show.toml:5:1: font: glyphOffsets[65]: the glyph at (0, 199) runs past the end"},
        // A rule the show breaks is named by the key that sets it, never by the field's offset.
        {base + "[effects]\nslide_in_step = 7\n", "A",
         "proj/show.toml:18:17: effects.slide_in_step: 7 must be non-zero and divide 400"},
    };
    for (const Case& c : cases) {
        try {
            build(c.toml, c.script);
            ADD_FAILURE() << "built: " << c.message;
        } catch (const InputError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(Project, ALineTooLongForOneColumnPerPixelTakesTheColumnsGiven) {
    std::string zigzag;  // above the bottom by the band's height
    for (int i = 0; i <= 22; ++i) zigzag += i % 2 ? "[319, 190], " : "[0, 0], ";
    const showfile::ShowImage show = build(base + "[path]\ncolumns = 3000\npoints = [" + zigzag + "]\n");
    EXPECT_EQ(uint16_t{show.data().pathWidth}, 3000);
    EXPECT_EQ(uint16_t{show.data().pathColumns[2999]}, 0);  // back at the top-left corner
}

TEST(ProjectFiles, AProjectIsWrittenWholeOrNotAtAll) {
    const std::filesystem::path parent =
        std::filesystem::temp_directory_path() / ("retrace-project-files-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(parent);
    authoring::MemoryFiles files;
    files.put("a.txt", "first");
    files.put("b", "a file where a folder must go");
    files.put("b/c.txt", "never written");
    try {
        authoring::writeProjectFiles(parent / "out", files);
        ADD_FAILURE() << "wrote a project whose files cannot all be written";
    } catch (const InputError& error) {
        EXPECT_NE(std::string(error.what()).find((parent / "out" / "b").string() + ": cannot create the folder"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(std::filesystem::is_empty(parent));  // neither the project nor its temporary folder
    files.files.erase("b/c.txt");
    std::filesystem::create_directory(parent / "out");
    authoring::writeProjectFiles(parent / "out/", files);  // an empty folder is filled
    EXPECT_EQ(readWholeFile(parent / "out" / "b"), std::vector<uint8_t>(files.files["b"]));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(parent), {}), 1);
    EXPECT_THROW(authoring::writeProjectFiles(parent / "out", files), InputError);  // a full one is not
    std::filesystem::remove_all(parent);
}

// A key or table no reader knows would leave what the author meant undone: each is a fault
// at its line, with the nearest known name, all of them at once.
TEST(Project, UnknownKeysAndTablesAreFaultsNamingTheNearestKnown) {
    try {
        build("colour = 3\n" + base +
                  "[effects]\nopne = \"fade\"\n[effect]\nopen = \"fade\"\n[music]\nfile = \"a.mid\"\n"
                  "lop = true\n",
              "A");
        ADD_FAILURE() << "built";
    } catch (const InputError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "proj/show.toml:1:1: unknown key colour; did you mean colours?\n"
                  "proj/show.toml:19:1: unknown key effects.opne; did you mean effects.open?\n"
                  "proj/show.toml:20:2: unknown table [effect]; did you mean [effects]?\n"
                  "proj/show.toml:24:1: unknown key music.lop; did you mean music.loop?");
    }
    // A known key that the rest of its table leaves without use is a warning.
    const authoring::BuiltShow built =
        authoring::buildProject(smallProject(base + "[path]\noffsets = [5]\nsmooth = true\n", "A"));
    ASSERT_EQ(built.warnings.size(), 1u);
    EXPECT_EQ(built.warnings[0],
              "proj/show.toml:19:10: warning: path.smooth has no use with the other keys of the table and is ignored");
}

TEST(Project, FontSheetAndPictureMustBeScreenSized) {
    authoring::MemoryFiles files = smallProject(base, "A");
    authoring::IndexedImage small = fixture::projectPicture();
    small.height = 100;
    small.pixels.resize(32000);
    files.files["font.png"] = authoring::encodePng(small);
    EXPECT_THROW(
        {
            try {
                authoring::buildProject(files);
            } catch (const InputError& error) {
                EXPECT_STREQ(
                    error.what(),
                    "proj/font.png: the image is 320 x 100 pixels; it must be 320 x 200, the size of the screen. "
                    "Glyphs keep their pixels: widen the canvas, not the glyphs: `convert IN -background black "
                    "-extent 320x200 PNG8:OUT.png`");
                throw;
            }
        },
        InputError);
}

TEST(Project, ExplicitTileGridGivesEachTileItsPlace) {
    std::string grid = "[effects]\nopen_tiles = [\n";
    for (unsigned row = 0; row < 10; ++row) {
        grid += " [";
        for (unsigned column = 0; column < 16; ++column)
            grid += std::to_string(column * 10 + row) + (column < 15 ? ", " : "],\n");
    }
    const showfile::ShowImage show = build(base + grid + "]\n");
    const showfile::TileOrder columns = showfile::columnByColumn();
    EXPECT_TRUE(std::equal(columns.begin(), columns.end(), show.data().openTileOrder));
    std::string twice = grid;
    twice.replace(twice.find(" 10,"), 4, " 0, ");
    EXPECT_THROW(build(base + twice + "]\n"), InputError);
}

TEST(PathShapes, PointsSpreadColumnsByLength) {
    // A level line: one column per screen column.
    const std::vector<uint16_t> level = authoring::pathFromPoints({{0, 50}, {319, 50}}, false, 0);
    ASSERT_EQ(level.size(), 320u);
    for (unsigned c = 0; c < 320; ++c) EXPECT_EQ(level[c], 50 * 320 + c);
    // A steep stretch: more columns than screen columns, neighbours share one.
    const std::vector<uint16_t> steep = authoring::pathFromPoints({{0, 100}, {10, 0}}, false, 0);
    EXPECT_EQ(steep.size(), 101u);
    EXPECT_EQ(steep.front(), 100 * 320);
    EXPECT_EQ(steep.back(), 10);
    unsigned shared = 0;
    for (size_t c = 1; c < steep.size(); ++c) shared += steep[c] % 320 == steep[c - 1] % 320;
    EXPECT_GT(shared, 80u);
    const std::vector<uint16_t> smooth = authoring::pathFromPoints({{0, 10}, {160, 190}, {319, 10}}, true, 500);
    EXPECT_EQ(smooth.size(), 500u);
    EXPECT_EQ(smooth.front(), 10 * 320);
    EXPECT_EQ(smooth.back(), 10 * 320 + 319);
}

TEST(PathShapes, ALineInAnImageGivesItsTopmostPixels) {
    authoring::IndexedImage image{320, 200, std::vector<uint8_t>(64000), {}};
    for (unsigned x = 10; x < 20; ++x) image.pixels[(100 + x) * 320 + x] = 5;
    image.pixels[119 * 320 + 19] = 0;
    image.pixels[130 * 320 + 19] = 7;
    const std::vector<uint16_t> path = authoring::pathFromImage(image, "p.png");
    ASSERT_EQ(path.size(), 10u);
    EXPECT_EQ(path[0], 110 * 320 + 10);
    EXPECT_EQ(path[9], 130 * 320 + 19);
    EXPECT_THROW(authoring::pathFromImage({320, 200, std::vector<uint8_t>(64000), {}}, "p.png"), InputError);
}

TEST(PathShapes, RowStepsStandUprightOrSlant) {
    const auto upright = authoring::bandRowSteps(0, 0);
    EXPECT_EQ(upright[0], 0);
    EXPECT_EQ(upright[49], 320);
    const auto half = authoring::bandRowSteps(1, 0.5);
    EXPECT_EQ(half[0], 320);
    unsigned left = 0;
    for (unsigned r = 1; r < 50; ++r) left += 320 - half[r];
    EXPECT_EQ(left, 25u);
    EXPECT_EQ(authoring::bandRowSteps(0, -1)[1], 321);
}

TEST(EndScreens, TextFaultsNameTheirPlace) {
    struct Case {
        std::string text;
        const char* message;
    };
    const std::vector<Case> cases{
        {"ab\n\xFFx", "e.txt:2:1: not UTF-8 text"},
        {"ab\xC3", "e.txt:1:3: not UTF-8 text"},
        {"\xE4\xB8\xAD",
         "e.txt:1:1: character '\xE4\xB8\xAD' (U+4E2D) has no place in code page 437, the text screen's characters"},
        {std::string(81, 'x'), "e.txt:1:81: the text screen has 80 columns"},
    };
    for (const Case& c : cases) {
        try {
            authoring::endScreenFromText(std::span(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()),
                                         "e.txt", 7);
            ADD_FAILURE() << "no fault: " << c.message;
        } catch (const InputError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(EndScreens, AnsiNumbersPastAnyScreenStopAtItsEdge) {
    struct Case {
        const char* ansi;
        size_t cell;  // where the X lands
        uint8_t attribute;
    };
    const std::vector<Case> cases{
        {"\x1b[3000000000CX", 79, 0x07},
        {"\x1b[99999999999;99999999999HX", 24 * 80 + 79, 0x07},
        {"\x1b[4294967326mX", 0, 0x07},  // 2^32 + 30 is no colour, not black
        {"\x1b[99999999999999999999mX", 0, 0x07},
    };
    for (const Case& c : cases) {
        const std::string ansi = c.ansi;
        const authoring::EndScreen screen =
            authoring::endScreenFromAnsi(std::span(reinterpret_cast<const uint8_t*>(ansi.data()), ansi.size()), 0x07);
        EXPECT_EQ(screen[2 * c.cell], 'X') << c.ansi;
        EXPECT_EQ(screen[2 * c.cell + 1], c.attribute) << c.ansi;
    }
}

TEST(EndScreens, TextAnsiAndBin) {
    const std::string text = "Hi \xE2\x99\xA5\n\nbye";
    const authoring::EndScreen plain = authoring::endScreenFromText(
        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), "e.txt", 0x1E);
    EXPECT_EQ(plain[0], 'H');
    EXPECT_EQ(plain[1], 0x1E);
    EXPECT_EQ(plain[6], 0x03);
    EXPECT_EQ(plain[2 * 160], 'b');
    EXPECT_EQ(plain[3999], 0x1E);
    EXPECT_THROW(authoring::endScreenFromText(std::vector<uint8_t>(81, 'x'), "e.txt", 7), InputError);
    const std::string ansi = "A\x1b[1;31;44mB\x1b[3;10HC\x1b[0m\x1b[2CD\r\nE\x1a\x1b[31mZ";
    const authoring::EndScreen art =
        authoring::endScreenFromAnsi(std::span(reinterpret_cast<const uint8_t*>(ansi.data()), ansi.size()), 0x07);
    EXPECT_EQ(art[0], 'A');
    EXPECT_EQ(art[1], 0x07);
    EXPECT_EQ(art[2], 'B');
    EXPECT_EQ(art[3], 0x1C);  // bright red on blue, in the PC's blue-green-red order
    EXPECT_EQ(art[(2 * 80 + 9) * 2], 'C');
    EXPECT_EQ(art[(2 * 80 + 9) * 2 + 1], 0x1C);
    EXPECT_EQ(art[(2 * 80 + 12) * 2], 'D');
    EXPECT_EQ(art[(2 * 80 + 12) * 2 + 1], 0x07);
    EXPECT_EQ(art[3 * 160], 'E');
    EXPECT_EQ(art[3 * 160 + 2], ' ');  // nothing after the end-of-file mark
    EXPECT_THROW(authoring::endScreenFromBin(std::vector<uint8_t>(3999), "e.bin"), InputError);
}

TEST(EndScreens, AnsiInUtf8OrWithSauceIsReadAsItsAuthorSawIt) {
    // Box drawing as an editor that saves UTF-8 writes it, with a SAUCE record and a comment.
    std::string utf8 = "\x1b[1;33m\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9\r\n";
    std::string sauce = "\x1a" + std::string("COMNT") + std::string(64, 'c') + "SAUCE00" + std::string(121, ' ');
    sauce[sauce.size() - 128 + 104] = 1;  // one comment line
    authoring::MemoryFiles files = smallProject(base + "[end]\nscreen = \"end.ans\"\n", "A");
    files.put("end.ans", utf8 + sauce);
    const authoring::BuiltShow built = authoring::buildProject(files);
    const std::string expected = "\xC9\xCD\xBB caf\x82";
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(built.show.data().endScreen[2 * i], uint8_t(expected[i])) << i;
        EXPECT_EQ(built.show.data().endScreen[2 * i + 1], 0x0E) << i;
    }
    EXPECT_EQ(built.show.data().endScreen[2 * expected.size()], ' ');  // the SAUCE record is not text
    ASSERT_EQ(built.warnings.size(), 2u);
    EXPECT_EQ(built.warnings[0], "proj/end.ans: note: its SAUCE record (the title and author at the end) is left out");
    EXPECT_EQ(built.warnings[1], "proj/end.ans: note: read as UTF-8 and converted to code page 437");
    // Code page 437 bytes stay as they are: a double line is no UTF-8.
    files.put("end.ans", "\xC9\xCD\xCD\xBB");
    const authoring::BuiltShow cp437 = authoring::buildProject(files);
    EXPECT_EQ(cp437.show.data().endScreen[2], 0xCD);
    EXPECT_TRUE(cp437.warnings.empty());
    files.put("end.ans", "ok\r\nan \xE2\x80\x94 dash");
    try {
        authoring::buildProject(files);
        ADD_FAILURE() << "built";
    } catch (const InputError& error) {
        EXPECT_STREQ(error.what(),
                     "proj/end.ans:2:4: the file is UTF-8 text, and character '\xE2\x80\x94' (U+2014) has no place in "
                     "code page 437, "
                     "the text screen's characters");
    }
}

}  // namespace
