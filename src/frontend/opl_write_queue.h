#pragma once
// The card's writes on their way from the show's thread to the sound's: a ring of fixed
// size for one writer and one reader, where neither side ever waits for the other. The
// sound's thread must never wait, or the speakers run dry; the show's must never wait
// either, as the retraces it owes the window would come late.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "pc/opl2.h"

namespace frontend {

class OplWriteQueue : public pc::OplRecorder {
public:
    // 20 000 writes is a second of the densest tune: more than the sound ever lags.
    static constexpr size_t capacity = size_t{1} << 16;

    OplWriteQueue();
    // The show's side. A write that finds the ring full is counted and left out, since
    // the sound's thread has stopped taking them.
    void oplWritten(const pc::OplWrite& write) override;
    uint64_t writesLost() const { return lost_.load(std::memory_order_relaxed); }

    // The sound's side: the oldest write not taken yet, or null.
    const pc::OplWrite* front() const;
    void pop();

private:
    std::unique_ptr<pc::OplWrite[]> ring_;
    // Counts of writes put and taken since the start; each side writes one of them.
    alignas(64) std::atomic<size_t> put_{0};
    alignas(64) std::atomic<size_t> taken_{0};
    std::atomic<uint64_t> lost_{0};
};

}  // namespace frontend
