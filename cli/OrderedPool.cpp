#include "OrderedPool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <optional>
#include <thread>
#include <vector>

#include "CoreShare.h"
#include "UsableCores.h"

namespace {

struct Slot {
    OrderedPool::Result result;
    bool done = false;
};

} // namespace

size_t OrderedPool::Workers(size_t jobs, int threads) {
    const size_t processors = UsableCores();
    const size_t asked = threads < 1 ? processors : static_cast<size_t>(threads);
    return std::max<size_t>(1, std::min({asked, processors, jobs}));
}

void OrderedPool::Run(size_t count, size_t workers, const Job& job, const Emit& emit) {
    const size_t window = std::max<size_t>(1, workers * kAheadPerWorker);
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Slot> slots;
    size_t next = 0;    // the next job a worker takes
    size_t emitted = 0; // jobs whose results are handed on

    auto work = [&](size_t worker) {
        // Each worker of several holds a core, so that a file's own reading
        // and medians take helpers only from the cores the batch leaves.
        std::optional<CoreShare> core;
        if (workers > 1)
            core.emplace(0);
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            changed.wait(held, [&] { return next >= count || next < emitted + window; });
            if (next >= count)
                return;
            const size_t index = next++;
            held.unlock();
            Result result = job(index, worker);
            held.lock();
            Slot& slot = slots[index % window];
            slot.result = std::move(result);
            slot.done = true;
            changed.notify_all();
        }
    };
    // Without memory for the window or for a thread's start, or under a limit
    // on processes, fewer threads (or none) do the work.
    std::vector<std::thread> pool;
    try {
        slots.resize(window);
        pool.reserve(workers);
        for (size_t t = 0; t < workers; ++t)
            pool.emplace_back(work, t);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (pool.empty()) {
        for (size_t index = 0; index < count; ++index) {
            Result result = job(index, 0);
            emit(result);
        }
        return;
    }

    {
        std::unique_lock<std::mutex> held(lock);
        while (emitted < count) {
            Slot& slot = slots[emitted % window];
            changed.wait(held, [&] { return slot.done; });
            Result taken = std::move(slot.result);
            slot = Slot();
            ++emitted;
            changed.notify_all();
            held.unlock();
            emit(taken);
            held.lock();
        }
    }
    for (std::thread& t : pool)
        t.join();
}
