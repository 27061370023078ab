#include "OrderedPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "UsableCores.h"

namespace {

// Every seventh job is slow, so later ones finish first and must wait; the
// workers may run ahead of the result being handed on by the window at
// most, and each runs one job at a time.
TEST(OrderedPool, ResultsInOrderWithinTheWindow) {
    constexpr size_t kJobs = 300;
    for (const size_t workers : {size_t{1}, size_t{3}}) {
        SCOPED_TRACE(workers);
        std::atomic<size_t> handedOn{0};
        std::atomic<size_t> furthestAhead{0};
        std::unique_ptr<std::atomic<bool>[]> busy(new std::atomic<bool>[workers]());
        std::atomic<bool> overlapped{false};
        auto job = [&](size_t index, size_t worker) {
            if (worker >= workers || busy[worker].exchange(true))
                overlapped = true;
            const size_t ahead = index - handedOn.load();
            size_t seen = furthestAhead.load();
            while (ahead > seen && !furthestAhead.compare_exchange_weak(seen, ahead)) {
            }
            if (index % 7 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            busy[worker] = false;
            return OrderedPool::Result{std::to_string(index), index % 5 == 0};
        };
        size_t next = 0;
        auto emit = [&](OrderedPool::Result& result) {
            EXPECT_EQ(result.text, std::to_string(next));
            EXPECT_EQ(result.failed, next % 5 == 0);
            ++next;
            handedOn = next;
        };
        OrderedPool::Run(kJobs, workers, job, emit);
        EXPECT_EQ(next, kJobs);
        EXPECT_FALSE(overlapped) << "a worker ran two jobs at once, or one out of range";
        EXPECT_LE(furthestAhead.load(), workers * OrderedPool::kAheadPerWorker);
    }
}

// The memory of a batch follows the workers: never more than the
// processors or the jobs, whatever is asked for.
TEST(OrderedPool, WorkersAreCappedAtTheProcessorsAndTheJobs) {
    const size_t cores = UsableCores();
    const struct {
        size_t jobs;
        int threads;
        size_t workers;
    } cases[] = {
        {400, 1000, std::min<size_t>(cores, 400)},
        {400, 0, cores},
        {400, 1, 1},
        {1, 8, 1},
        {0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.jobs) + " jobs, " + std::to_string(c.threads) + " threads");
        EXPECT_EQ(OrderedPool::Workers(c.jobs, c.threads), c.workers);
    }
}

} // namespace
