#pragma once
// A line on standard error that tells how far a long job has come: frames, rate and time
// left, redrawn a few times a second. Silent when standard error is not a terminal.
#include <chrono>
#include <cstdint>

class ProgressLine {
public:
    explicit ProgressLine(uint64_t total);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(uint64_t done);
    // Clears the line, so that the messages after it start on a clean one.
    void clear();

private:
    bool shown_;
    uint64_t total_;
    std::chrono::steady_clock::time_point start_, nextDraw_;
    bool drawn_ = false;
};
