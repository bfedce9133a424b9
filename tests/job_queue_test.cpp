// Jobs on threads of their own: all of them run before wait() returns, and a fault comes
// out of wait() or the next add().
#include "common/job_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

TEST(JobQueue, RunsEveryJobBeforeWaitReturns) {
    std::atomic<int> sum = 0;
    JobQueue jobs(3, 2);  // fewer places than jobs: add() waits its turn
    for (int i = 1; i <= 100; ++i) jobs.add([&sum, i] { sum += i; });
    jobs.wait();
    EXPECT_EQ(sum, 5050);
}

TEST(JobQueue, AFaultComesOutOfWaitAndOfLaterAdds) {
    JobQueue jobs(2, 4);
    jobs.add([] { throw std::runtime_error("disk full"); });
    EXPECT_THROW(jobs.wait(), std::runtime_error);
    EXPECT_THROW(jobs.add([] {}), std::runtime_error);
}

}  // namespace
