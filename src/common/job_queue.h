#pragma once
// Jobs run on a few threads of their own, in any order, for work whose pieces are
// independent, such as one file per frame. The first job that throws ends the rest: its
// exception comes out of the next add() or of wait(), once no job runs any more.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class JobQueue {
public:
    // At most `waiting` jobs wait for a thread; add() blocks beyond that.
    JobQueue(unsigned threads, size_t waiting);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    void add(std::function<void()> job);
    // Until every job added has run.
    void wait();

private:
    void work();

    size_t limit_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    size_t running_ = 0;
    bool closing_ = false;
    std::exception_ptr fault_;
};
