#include "frontend/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace frontend {

namespace {

constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

// What a crash handler needs to give the terminal back: plain data, set before the
// handlers go in, read by them with async-signal-safe calls only.
struct RestoreState {
    volatile sig_atomic_t active = 0;
    int input = -1;
    termios saved{};
    char sequence[64] = {};
    size_t length = 0;
    // What taking the terminal again after a stop sends and sets.
    char takeSequence[64] = {};
    size_t takeLength = 0;
    termios raw{};
    int resizePipe[2] = {-1, -1};
    struct sigaction previousResize {};
    struct sigaction previousHangUp {};
    struct sigaction previousStop {};
    struct sigaction previousContinue {};
    struct sigaction previousCrash[std::size(crashSignals)]{};
};
RestoreState restoreState;

void writeAll(const char* bytes, size_t length) {
    for (size_t done = 0; done < length;) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

void giveBack() {
    if (!restoreState.active) return;
    restoreState.active = 0;
    writeAll(restoreState.sequence, restoreState.length);
    tcsetattr(restoreState.input, TCSANOW, &restoreState.saved);
}

// The terminal is gone or its user logged out: given back for whoever comes next, and the
// run ends as a hang-up does.
void hangUp(int) {
    giveBack();
    _exit(128 + SIGHUP);
}

void noteResize(int);

// Raw again, the screen taken again, and the picture redrawn whole, as after a resize.
void takeAgain() {
    if (!restoreState.active) return;
    tcsetattr(restoreState.input, TCSANOW, &restoreState.raw);
    writeAll(restoreState.takeSequence, restoreState.takeLength);
    noteResize(0);
}

// Stopped (kill -TSTP, a job control stop): the terminal is given back while the process is
// stopped, so that the shell finds it as it was, then taken again by the SIGCONT handler.
void suspend(int) {
    const int saved = errno;
    if (restoreState.active) {
        writeAll(restoreState.sequence, restoreState.length);
        tcsetattr(restoreState.input, TCSANOW, &restoreState.saved);
    }
    // The default action stops the process; SIGTSTP is blocked inside its own handler.
    struct sigaction ours {};
    sigaction(SIGTSTP, nullptr, &ours);
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    // Continued, or never stopped: the kernel drops the stop of a process group no shell
    // is left to continue. Either way the run goes on in the terminal.
    sigaction(SIGTSTP, &ours, nullptr);
    takeAgain();
    errno = saved;
}

// Continued after a stop (SIGSTOP too, which no handler sees): taken again.
void resume(int) {
    const int saved = errno;
    takeAgain();
    errno = saved;
}

void restoreAndDie(int signal) {
    giveBack();
    // SA_RESETHAND has put the default action back: raised again, the signal ends the
    // process as it would have, core dump and all.
    raise(signal);
}

void noteResize(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(restoreState.resizePipe[1], &byte, 1);
    errno = saved;
}

template <size_t size>
void keepSequence(std::string_view text, char (&sequence)[size], size_t& length) {
    length = std::min(text.size(), size);
    std::memcpy(sequence, text.data(), length);
}

void setRestoreSequence(std::string_view text) {
    keepSequence(text, restoreState.sequence, restoreState.length);
}

}  // namespace

TerminalAbilities parseAbilities(std::string_view replies) {
    TerminalAbilities abilities;
    // kitty keyboard: CSI ? flags u. kitty graphics: APC G i=31;OK ST.
    for (size_t at = replies.find("\x1b[?"); at != replies.npos; at = replies.find("\x1b[?", at + 1)) {
        size_t end = at + 3;
        while (end < replies.size() && ((replies[end] >= '0' && replies[end] <= '9') || replies[end] == ';')) ++end;
        if (end >= replies.size()) break;
        const std::string_view numbers = replies.substr(at + 3, end - at - 3);
        if (replies[end] == 'u') abilities.kittyKeyboard = true;
        if (replies[end] == 'c') {
            // Device attributes: the first number is the class, then the features; 4 is sixel.
            size_t from = numbers.find(';');
            while (from != numbers.npos) {
                const size_t next = numbers.find(';', from + 1);
                if (numbers.substr(from + 1, next == numbers.npos ? numbers.npos : next - from - 1) == "4")
                    abilities.sixel = true;
                from = next;
            }
        }
    }
    const size_t graphics = replies.find("\x1b_Gi=31;");
    if (graphics != replies.npos) abilities.kittyGraphics = replies.substr(graphics + 8, 2) == "OK";
    return abilities;
}

bool repliesComplete(std::string_view replies) {
    for (size_t at = replies.find("\x1b[?"); at != replies.npos; at = replies.find("\x1b[?", at + 1)) {
        size_t end = at + 3;
        while (end < replies.size() && ((replies[end] >= '0' && replies[end] <= '9') || replies[end] == ';')) ++end;
        if (end < replies.size() && replies[end] == 'c') return true;
    }
    return false;
}

std::unique_ptr<TerminalSession> TerminalSession::open(std::string& problem) {
    if (!isatty(STDOUT_FILENO)) {
        problem = "standard output is not a terminal";
        return nullptr;
    }
    int input = STDIN_FILENO;
    bool ownsInput = false;
    if (!isatty(input)) {
        input = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (input < 0) {
            problem = std::string("no terminal to read keys from: /dev/tty: ") + std::strerror(errno);
            return nullptr;
        }
        ownsInput = true;
    }
    termios saved{};
    if (tcgetattr(input, &saved) != 0) {
        problem = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        if (ownsInput) close(input);
        return nullptr;
    }
    return std::unique_ptr<TerminalSession>(new TerminalSession(input, ownsInput, saved));
}

TerminalSession::TerminalSession(int input, bool ownsInput, const termios& saved)
    : input_(input), ownsInput_(ownsInput), saved_(saved) {
    if (pipe2(restoreState.resizePipe, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    restoreState.input = input;
    restoreState.saved = saved;
    setRestoreSequence("");
    restoreState.active = 1;

    struct sigaction crash {};
    crash.sa_handler = restoreAndDie;
    crash.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&crash.sa_mask);
    for (size_t i = 0; i < std::size(crashSignals); ++i)
        sigaction(crashSignals[i], &crash, &restoreState.previousCrash[i]);
    struct sigaction resize {};
    resize.sa_handler = noteResize;
    resize.sa_flags = SA_RESTART;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, &restoreState.previousResize);

    // Raw: every byte as it is typed, no echo, no signals from Ctrl-C (the player reads it
    // as a key and ends the run itself), output passed as written.
    termios raw = saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    restoreState.raw = raw;
    keepSequence("", restoreState.takeSequence, restoreState.takeLength);
    struct sigaction job {};
    job.sa_flags = SA_RESTART;
    sigemptyset(&job.sa_mask);
    job.sa_handler = hangUp;
    sigaction(SIGHUP, &job, &restoreState.previousHangUp);
    job.sa_handler = suspend;
    sigaction(SIGTSTP, &job, &restoreState.previousStop);
    job.sa_handler = resume;
    sigaction(SIGCONT, &job, &restoreState.previousContinue);
    tcsetattr(input_, TCSANOW, &raw);
}

TerminalSession::~TerminalSession() {
    restore();
}

void TerminalSession::restore() {
    giveBack();
    for (size_t i = 0; i < std::size(crashSignals); ++i)
        sigaction(crashSignals[i], &restoreState.previousCrash[i], nullptr);
    sigaction(SIGWINCH, &restoreState.previousResize, nullptr);
    sigaction(SIGHUP, &restoreState.previousHangUp, nullptr);
    sigaction(SIGTSTP, &restoreState.previousStop, nullptr);
    sigaction(SIGCONT, &restoreState.previousContinue, nullptr);
    for (int& end : restoreState.resizePipe) {
        if (end >= 0) close(end);
        end = -1;
    }
    if (ownsInput_) close(input_);
}

TerminalAbilities TerminalSession::queryAbilities(std::chrono::milliseconds timeout) {
    const char* term = std::getenv("TERM");
    // The Linux console would print a graphics query it does not know as text.
    const bool console = term && std::string_view(term).starts_with("linux");
    std::string query = "\x1b[?u";
    if (!console) query += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    query += "\x1b[c";
    if (!write(query)) return {};
    std::string replies;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!repliesComplete(replies)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{input_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[256];
        const ssize_t n = read(input_, buffer, sizeof buffer);
        if (n <= 0) break;
        replies.append(buffer, static_cast<size_t>(n));
    }
    return parseAbilities(replies);
}

void TerminalSession::start(bool kittyKeyboard) {
    // Every key as an escape code (8), with its release (2), unambiguous (1).
    std::string begin = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
    std::string end = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
    if (kittyKeyboard) {
        begin += "\x1b[>11u";
        end = "\x1b[<u" + end;
    }
    setRestoreSequence(end);
    keepSequence(begin, restoreState.takeSequence, restoreState.takeLength);
    write(begin);
}

TerminalSize TerminalSession::size() const {
    TerminalSize size;
    winsize window{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
        size.columns = window.ws_col;
        size.rows = window.ws_row;
        if (window.ws_xpixel >= window.ws_col && window.ws_ypixel >= window.ws_row) {
            size.cell.width = window.ws_xpixel / window.ws_col;
            size.cell.height = window.ws_ypixel / window.ws_row;
        }
    }
    return size;
}

int TerminalSession::resizeDescriptor() const {
    return restoreState.resizePipe[0];
}

void TerminalSession::drainResizes() {
    char buffer[64];
    while (read(restoreState.resizePipe[0], buffer, sizeof buffer) > 0) {
    }
}

bool TerminalSession::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A terminal shared with a program that left it non-blocking: wait until it takes more.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{STDOUT_FILENO, POLLOUT, 0};
            poll(&writable, 1, -1);
            continue;
        }
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace frontend
