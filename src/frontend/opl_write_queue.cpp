/*
 * Passes card writes between two threads without a lock. put_ and taken_ only count up, and their
 * difference is the number of writes waiting; slotOf masks a count to its slot, which needs a
 * capacity that is a power of two.
 */
#include "frontend/opl_write_queue.h"

namespace frontend {

namespace {

constexpr size_t slotOf(size_t count) {
    return count & (OplWriteQueue::capacity - 1);
}

}  // namespace

OplWriteQueue::OplWriteQueue() : ring_(std::make_unique<pc::OplWrite[]>(capacity)) {}

void OplWriteQueue::oplWritten(const pc::OplWrite& write) {
    const size_t put = put_.load(std::memory_order_relaxed);
    if (put - taken_.load(std::memory_order_acquire) == capacity) {
        lost_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ring_[slotOf(put)] = write;
    // Release publishes the slot filled above to the reader's acquire load in front.
    put_.store(put + 1, std::memory_order_release);
}

const pc::OplWrite* OplWriteQueue::front() const {
    const size_t taken = taken_.load(std::memory_order_relaxed);
    if (taken == put_.load(std::memory_order_acquire)) return nullptr;
    return &ring_[slotOf(taken)];
}

void OplWriteQueue::pop() {
    taken_.store(taken_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

}  // namespace frontend
