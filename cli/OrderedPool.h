#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Jobs 0, 1, 2 ... done on a few threads and handed on in that order: the
// shape of every batch command (one record per file, in the order given).
// Workers take the jobs in order; a result finished early waits in a window
// of kAheadPerWorker per worker, and no worker runs further ahead than that,
// so memory is bounded by the workers, not by the number of jobs.
namespace OrderedPool {

// Results a worker may finish ahead of the one being handed on: enough that
// a slow job does not idle the others, few enough that those held stay
// small.
constexpr size_t kAheadPerWorker = 4;

struct Result {
    std::string text;
    bool failed = false;
};

// Does job `index` on worker `worker` (0 .. workers-1; each worker runs one
// job at a time, so state kept per worker needs no lock). Must not throw: a
// job turns its own failures, running out of memory included, into its
// Result.
using Job = std::function<Result(size_t index, size_t worker)>;
// Takes each result, in index order, on the thread that called Run.
using Emit = std::function<void(Result& result)>;

// The workers for `jobs` jobs when `threads` are asked for: one per
// processor when `threads` is below 1, and never more than the processors
// or the jobs, since each worker holds the memory of one job (8 GB for
// 1000 threads of 8 MB images). At least 1.
size_t Workers(size_t jobs, int threads);

// Runs jobs 0 .. count-1 on `workers` threads and hands each result to
// `emit` in index order. A thread the system refuses leaves the work to
// those already started; with none at all, the calling thread does every
// job as worker 0.
void Run(size_t count, size_t workers, const Job& job, const Emit& emit);

} // namespace OrderedPool
