#include "common/job_queue.h"

JobQueue::JobQueue(unsigned threads, size_t waiting) : limit_(waiting) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

JobQueue::~JobQueue() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        jobs_.clear();
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void JobQueue::add(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return jobs_.size() < limit_ || fault_; });
    if (fault_) {
        changed_.wait(lock, [&] { return running_ == 0; });
        std::rethrow_exception(fault_);
    }
    jobs_.push_back(std::move(job));
    changed_.notify_all();
}

void JobQueue::wait() {
    std::unique_lock lock(mutex_);
    // A fault empties the queue; the jobs still running finish first.
    changed_.wait(lock, [&] { return jobs_.empty() && running_ == 0; });
    if (fault_) std::rethrow_exception(fault_);
}

void JobQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !jobs_.empty() || closing_; });
        if (closing_) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        changed_.notify_all();
        lock.unlock();
        std::exception_ptr fault;
        try {
            job();
        } catch (...) {
            fault = std::current_exception();
        }
        lock.lock();
        --running_;
        if (fault && !fault_) {
            fault_ = fault;
            jobs_.clear();
        }
        changed_.notify_all();
    }
}
