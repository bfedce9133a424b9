#pragma once
// DOS's console with ANSI.SYS loaded, as DOSBox 0.74 has it built in: an escape sequence
// ESC [ parameters letter moves the cursor, erases or sets the attribute the following
// characters are written in, and is not shown; every other byte goes to the BIOS teletype
// as plain DOS sends it. DOSBox's subset:
//   ESC[row;colH, ESC[row;colf   cursor to the cell, counted from 1 (0 or none is 1)
//   ESC[nA, B, C, D              cursor up, down, right, left n cells (none: 1), at the edge it stops
//   ESC[s, ESC[u                 cursor saved, restored
//   ESC[nJ                       screen cleared to the attribute, cursor home (every n, as DOSBox)
//   ESC[K                        rest of the line cleared to the attribute, cursor stays
//   ESC[n;...m                   0 grey on black, 1 bright, 5 blink, 7 black on grey, 8 black
//                                on black, 30-37 foreground, 40-47 background
// Other final letters (modes h and l among them) and ESC followed by anything but [ are
// dropped with their sequence.
#include <array>
#include <cstdint>

namespace pc {

class VirtualPc;

class AnsiConsole {
public:
    // One byte that DOS writes to the console.
    void write(VirtualPc& pc, uint8_t byte);
    // Whether the next byte is text, not part of an escape sequence.
    bool inText() const { return state_ == State::Text; }

private:
    void perform(VirtualPc& pc, uint8_t command);
    void clearCells(VirtualPc& pc, unsigned first, unsigned count) const;
    unsigned parameter(unsigned i, unsigned otherwise) const;

    enum class State : uint8_t { Text, Escape, Sequence };
    static constexpr unsigned maximumParameters = 10;

    State state_ = State::Text;
    std::array<uint16_t, maximumParameters> parameters_{};
    unsigned parameterCount_ = 0;
    // Until a sequence sets it, characters keep the attribute of the cell they land in, as
    // the teletype writes them.
    uint8_t attribute_ = 0x07;
    bool attributeSet_ = false;
    uint8_t savedRow_ = 0;
    uint8_t savedColumn_ = 0;
};

}  // namespace pc
