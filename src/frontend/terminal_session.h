#pragma once
// The terminal, taken over for the length of a run: raw keys, the alternate screen, no
// cursor. It is given back as it was, cursor, mode and screen, when the session ends, and
// also when the process dies of a crash signal (the handler restores it, then lets the
// signal do what it would have done) or of a hang-up (exit code 129). A stop (SIGTSTP)
// gives it back while the process is stopped; SIGCONT takes it again and has the whole
// picture redrawn.
#include <termios.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "frontend/terminal_picture.h"

namespace frontend {

struct TerminalAbilities {
    bool kittyKeyboard = false;
    bool kittyGraphics = false;
    bool sixel = false;
};

struct TerminalSize {
    unsigned columns = 80;
    unsigned rows = 24;
    // The cell's proportions, from the terminal's pixel size where it tells it.
    CellShape cell;
};

// What a terminal's answers to the queries of TerminalSession::queryAbilities say.
TerminalAbilities parseAbilities(std::string_view replies);
// Whether the replies hold the answer to the last query (the device attributes): every
// terminal answers that one, so nothing more comes after it.
bool repliesComplete(std::string_view replies);

class TerminalSession {
public:
    // Standard output must be a terminal; keys come from standard input, or from the
    // controlling terminal when standard input is not one. Null, with the reason in
    // `problem`, when there is no terminal to take.
    static std::unique_ptr<TerminalSession> open(std::string& problem);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Asks what the terminal can do beyond 24-bit colour; a terminal that does not answer
    // within the time-out can do nothing more.
    TerminalAbilities queryAbilities(std::chrono::milliseconds timeout);
    // The alternate screen, the cursor hidden, no line wrap; kitty's keyboard protocol with
    // every key and its release reported, where the terminal has it.
    void start(bool kittyKeyboard);

    TerminalSize size() const;
    int inputDescriptor() const { return input_; }
    // Readable when the terminal has been resized since the last drainResizes.
    int resizeDescriptor() const;
    void drainResizes();
    // Writes all of the bytes; false when the terminal is gone.
    bool write(std::string_view bytes);

private:
    TerminalSession(int input, bool ownsInput, const termios& saved);
    void restore();

    int input_;
    bool ownsInput_;
    termios saved_;
};

}  // namespace frontend
