#pragma once
// A message for whoever watches a show in the terminal, shown below or over the picture
// until it is taken back: a failed build of a watched project, say. While the terminal
// player draws the picture, anything written to the terminal besides it would be drawn
// over, so the message is drawn by the player itself.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace frontend {

class StatusLine {
public:
    // Empty text takes the message back.
    void set(std::string text) {
        const std::lock_guard<std::mutex> lock(mutex_);
        text_ = std::move(text);
        ++version_;
    }
    std::pair<uint64_t, std::string> get() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return {version_, text_};
    }
    // Whether a terminal player draws the message now; else it is for standard error.
    std::atomic<bool> drawn = false;

private:
    mutable std::mutex mutex_;
    std::string text_;
    uint64_t version_ = 0;
};

// The bytes that draw `text` on the bottom rows of a terminal of `columns` x `rows`: each
// line on a row of its own in reverse video, cut at the terminal's width, at most a third
// of the rows (the last row says how many lines are left out); or, for empty text, the
// bytes that clear the rows `previousLines` took.
std::string statusRows(const std::string& text, unsigned columns, unsigned rows, unsigned previousLines,
                       unsigned& lines);

}  // namespace frontend
