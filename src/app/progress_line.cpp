#include "app/progress_line.h"

#include <unistd.h>

#include <cstdio>

ProgressLine::ProgressLine(uint64_t total)
    : shown_(::isatty(STDERR_FILENO) == 1),
      total_(total),
      start_(std::chrono::steady_clock::now()),
      nextDraw_(start_) {}

ProgressLine::~ProgressLine() {
    clear();
}

void ProgressLine::update(uint64_t done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextDraw_) return;
    nextDraw_ = now + std::chrono::milliseconds(250);
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::fprintf(stderr, "\rretrace: %llu of %llu frames, %.0f a second", static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total_), rate);
    if (rate > 0 && done <= total_) std::fprintf(stderr, ", %.0f s left", static_cast<double>(total_ - done) / rate);
    std::fputs("\033[K", stderr);
    drawn_ = true;
}

void ProgressLine::clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    drawn_ = false;
}
