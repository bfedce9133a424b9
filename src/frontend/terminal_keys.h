#pragma once
// A terminal's keyboard bytes as the PC's keyboard would send them. A terminal in raw mode
// sends characters and escape sequences, not keys: each becomes a press and a release of
// the set-1 key that types it on a US keyboard, with Shift or Ctrl around it where the
// character needs them. A terminal that speaks the kitty keyboard protocol reports real
// presses and releases, the keypad's own keys among them; those pass as they come.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/key_delivery.h"

namespace frontend {

struct TerminalKey {
    uint16_t key = 0;
    KeyAction action = KeyAction::Press;
    bool operator==(const TerminalKey&) const = default;
};

struct KeyInput {
    std::vector<TerminalKey> keys;
    // Ctrl-C: the run ends at once, the key never reaches the show.
    bool interrupt = false;
};

class TerminalKeyReader {
public:
    using Clock = std::chrono::steady_clock;
    // Esc is also the first byte of every escape sequence, whose bytes arrive together;
    // a lone Esc is the key once nothing has followed it for this long.
    static constexpr std::chrono::milliseconds escapeTimeout{40};

    void read(std::string_view bytes, Clock::time_point now, KeyInput& input);
    // Ends a sequence that waited past its time-out: a lone Esc is the key.
    void expire(Clock::time_point now, KeyInput& input);
    // When expire has something to do.
    std::optional<Clock::time_point> deadline() const;

private:
    // The length of the sequence at the start of pending_ that is complete, 0 if it is not.
    size_t completeLength() const;
    // Whether `byte` cannot go on the sequence in pending_: a key typed after an unfinished
    // one (Ctrl-C, Esc), which must not be swallowed by it.
    bool breaksSequence(char byte) const;
    // Gives up the unfinished sequence for the byte that broke it.
    void abandonSequence(KeyInput& input);
    void decode(std::string_view sequence, KeyInput& input);

    std::string pending_;
    Clock::time_point pendingSince_;
};

}  // namespace frontend
