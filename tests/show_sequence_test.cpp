// The whole run of a show: effect dispatch, the frame loop's key test, the end screen,
// the exit message and the exit code.
#include <gtest/gtest.h>

#include <cstring>

#include "show/effect_table.h"
#include "show_fixture.h"

namespace {

using fixture::escKeystroke;

TEST(ShowSequence, OpenCutShowsThePictureAndEscEndsTheShow) {
    showfile::ShowImage show = fixture::plainShow();
    const fixture::Run run = fixture::runShow(show, {.keystrokesAt = {{10, escKeystroke}}});
    ASSERT_EQ(run.outcome.end, pc::RunEnd::Exited);
    EXPECT_EQ(run.outcome.exitCode, 0);
    EXPECT_EQ(run.pc->vga().mode, 0x03);
    // The frame loop must take the key out of the buffer, not just see that one is there.
    EXPECT_TRUE(run.pc->biosKeyboard().bufferedKeystrokes().empty());
    // The key arrives at retrace 10, inside the retrace wait of the frame that then finds it.
    EXPECT_EQ(run.outcome.retraces, 10u);
}

TEST(ShowSequence, PictureAndPaletteReachTheScreen) {
    showfile::ShowImage show = fixture::plainShow();
    fixture::RunOptions options;
    options.maxRetraces = 5;
    const fixture::Run run = fixture::runShow(show, options);
    // No key is stored, so only the limit of 5 retraces ends this run.
    ASSERT_EQ(run.outcome.end, pc::RunEnd::Stopped);
    EXPECT_TRUE(fixture::pictureShownAroundBand(run, show));
    EXPECT_EQ(0, std::memcmp(run.pc->vga().dac.entries.data(), show.picture().pictureDac, paletteBytes));
    // The working palette still equals the picture's after five frames, so the plain show rotates
    // no colours.
    EXPECT_EQ(0, std::memcmp(run.data().cyclePalette, show.picture().pictureDac, paletteBytes));
    // feedCount primed with glyphWidth 17 makes the first frame feed the script's byte 0;
    // the cut opening's palette load ends well inside the first frame, so five frames, one
    // a retrace, have made a shift of 2 each since.
    EXPECT_EQ(uint16_t{run.data().scriptPos}, 0u);
    EXPECT_EQ(run.data().feedCount, 10u);
}

TEST(ShowSequence, OpeningCodesOutsideTheTableShowNoPicture) {
    // One code below the table, the first one past its end and the highest a byte can hold.
    for (uint8_t code : {uint8_t{0}, EffectLabels(openEffectLabels).firstCodeAfter(), uint8_t{0xFF}}) {
        showfile::ShowImage show = fixture::plainShow();
        show.data().openEffect = code;
        fixture::RunOptions options;
        options.maxRetraces = 5;
        const fixture::Run run = fixture::runShow(show, options);
        // The band rows are checked too; they stay 0 only while the scroller draws colour 0, and
        // plainShow puts no pixels into the glyph sheet.
        for (unsigned i = 0; i < screenBytes; ++i)
            ASSERT_EQ(run.frameMemory()[i], 0) << "code " << int(code) << " pixel " << i;
        // Entry 15 tells the two palettes apart: its red is 63 in the BIOS default, but 15 in the
        // plain show's picture palette.
        EXPECT_EQ(run.pc->vga().dac.entries[15 * 3], 63) << "the BIOS default palette stays";
    }
}

TEST(ShowSequence, ClosingCodesOutsideTheTableEndLikeCloseNone) {
    for (uint8_t code : {uint8_t{0}, uint8_t{1}, EffectLabels(closeEffectLabels).firstCodeAfter()}) {
        showfile::ShowImage show = fixture::plainShow();
        show.data().closeEffect = code;
        const fixture::Run run = fixture::runShow(show, {.keystrokesAt = {{3, escKeystroke}}});
        EXPECT_EQ(run.outcome.end, pc::RunEnd::Exited) << int(code);
        // The key stored at retrace 3 ends the show within that frame. A closing effect that
        // waited for retraces would raise the count.
        EXPECT_EQ(run.outcome.retraces, 3u) << int(code);
    }
}

TEST(ShowSequence, EndScreenCopiesExactlyItsLength) {
    struct Case {
        uint16_t length;
        unsigned copiedCells;  // whole cells from the end screen
        bool halfCell;         // the last cell's character copied, its attribute not
    };
    // Odd lengths end inside a cell: 7 bytes are 3 whole cells and the character of the fourth,
    // 3999 are 1999 cells and the character of the last.
    for (const Case c : {Case{0, 0, false}, Case{3999, 1999, true}, Case{7, 3, true}, Case{4000, 2000, false}}) {
        showfile::ShowImage show = fixture::plainShow();
        ShowData& d = show.data();
        // Fills the whole end screen whatever the length, so a byte copied past endScreenLength
        // would show up as an X or as attribute 0x1E.
        for (unsigned i = 0; i < endScreenBytes; i += 2) {
            d.endScreen[i] = 'X';
            d.endScreen[i + 1] = 0x1E;
        }
        d.endScreenLength = c.length;
        // The message ends at its first '$', so this one prints nothing that could overwrite or
        // scroll the cells compared below.
        d.exitMessage[0] = '$';
        const fixture::Run run = fixture::runShow(show, {.keystrokesAt = {{1, escKeystroke}}});
        const uint8_t* cells = run.textCells();
        for (unsigned cell = 0; cell < 2000; ++cell) {
            const bool copied = cell < c.copiedCells;
            const bool half = c.halfCell && cell == c.copiedCells;
            ASSERT_EQ(cells[cell * 2], copied || half ? 'X' : ' ') << "length " << c.length << " cell " << cell;
            // The half-copied cell keeps attribute 0x07 under its new character, as do the blank
            // cells behind it.
            ASSERT_EQ(cells[cell * 2 + 1], copied ? 0x1E : 0x07) << "length " << c.length << " cell " << cell;
        }
    }
}

TEST(ShowSequence, ExitMessageGoesToStandardOutputAndMovesTheCursor) {
    showfile::ShowImage show = fixture::plainShow();
    const fixture::Run plain = fixture::runShow(show, {.keystrokesAt = {{1, escKeystroke}}});
    std::string expected;
    // The message the plain show comes with is 23 line feeds, each with a carriage return, which
    // take the cursor from row 0 to row 23, column 0.
    for (int i = 0; i < 23; ++i) expected += "\n\r";
    EXPECT_EQ(plain.pc->dosOutput(), expected);
    EXPECT_EQ(plain.pc->cursorRow(), 23);
    EXPECT_EQ(plain.pc->cursorColumn(), 0);

    show.data().exitMessage[0] = '$';
    // Each runShow builds its own PC, so output and cursor start afresh although the show is
    // reused with a changed message.
    const fixture::Run silent = fixture::runShow(show, {.keystrokesAt = {{1, escKeystroke}}});
    EXPECT_EQ(silent.pc->dosOutput(), "");
    EXPECT_EQ(silent.pc->cursorRow(), 0);
    EXPECT_EQ(silent.pc->cursorColumn(), 0);

    // Copies the 6 characters without the closing null. The '$' ends the message, so what is left
    // of the longer one behind it is not printed.
    std::memcpy(show.data().exitMessage, "Bye\r\n$", 6);
    const fixture::Run bye = fixture::runShow(show, {.keystrokesAt = {{1, escKeystroke}}});
    EXPECT_EQ(bye.pc->dosOutput(), "Bye\r\n");
    EXPECT_EQ(bye.textCells()[0], 'B');
    EXPECT_EQ(bye.pc->cursorRow(), 1);
}

TEST(ShowSequence, AKeystrokeWaitingAtTheStartEndsTheShowAfterOneFrame) {
    showfile::ShowImage show = fixture::plainShow();
    // Typed ahead: in the buffer before the player starts.
    fixture::Run run;
    // With the BIOS calls free, every retrace that passes is one frame's retrace wait.
    run.pc = std::make_unique<pc::VirtualPc>(pc::PcSettings{.biosCosts = {.dacBlockNanosecondsPerEntry = 0}});
    // Stored before the machine is built, which runShow has no step for. The key is not Esc: any
    // waiting keystroke ends the show. Without a recorder there is no retrace limit either, so the
    // run depends on this key to end.
    run.pc->biosKeyboard().storeKeystroke(0x1E61);
    run.machine = std::make_unique<host::HostMachine>(*run.pc, show.runnableImage());
    run.outcome = run.machine->run();
    EXPECT_EQ(run.outcome.end, pc::RunEnd::Exited);
    EXPECT_EQ(run.outcome.retraces, 1u) << "exactly one frame, one retrace wait";
}

TEST(ShowSequence, ExactlyOneKeystrokeIsTaken) {
    showfile::ShowImage show = fixture::plainShow();
    // The recorder stores keys of one retrace in the order listed here, since a multimap keeps
    // equal keys in insertion order. Esc is therefore first in the buffer and the one taken; the
    // other two stay, in order, for whatever reads the keyboard next.
    const fixture::Run run = fixture::runShow(show, {.keystrokesAt = {{5, escKeystroke}, {5, 0x1E61}, {5, 0x3062}}});
    ASSERT_EQ(run.outcome.end, pc::RunEnd::Exited);
    EXPECT_EQ(run.pc->biosKeyboard().bufferedKeystrokes(), (std::vector<uint16_t>{0x1E61, 0x3062}));
}

TEST(ShowSequence, TheRunStartsFromADosPrompt) {
    pc::VirtualPc pc(pc::PcSettings{.startCommand = "DEMO"});
    EXPECT_EQ(pc.vga().mode, 0x03);
    std::string screen;
    // Text memory holds a character and an attribute for each cell, so the step of 2 reads only
    // the characters.
    for (unsigned cell = 0; cell < 2000; ++cell)
        screen += static_cast<char>(pc.memory().read8(pc::textMemoryLinear + cell * 2));
    EXPECT_NE(screen.find("C:\\SHOWS>DEMO"), std::string::npos);
    EXPECT_EQ(pc.cursorColumn(), 0);
}

}  // namespace
