#include "BatchStatistics.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "DentalRAWReader.h"

namespace {

// Records a worker may finish ahead of the one being written, per thread:
// enough that a slow file does not idle the others, few enough that the
// records held stay small.
constexpr size_t kAheadPerThread = 4;

struct Slot {
    std::string text;
    bool done = false;
    bool failed = false;
};

} // namespace

// The reader reports by LastFailure(), not by Load's result: a file with no
// whole pixel loads (its record says 0 pixels), and Load's result for it
// depends on what the reader held before.
std::string BatchStatistics::RecordOf(const std::string& path, ImageFacts::Format format,
                                      DentalRAWReader& reader, bool& failed) {
    failed = true;
    reader.Load(path);
    if (!reader.LastFailure().empty())
        return ImageFacts::FailedRecord(format, path, reader.LastFailure());
    ThresholdInfo threshold;
    if (!reader.DetectThreshold(threshold))
        threshold = ThresholdInfo();
    failed = false;
    return ImageFacts::Of(reader, threshold).Record(format, path);
}

bool BatchStatistics::Run(const std::vector<std::string>& files, ImageFacts::Format format,
                          int threads, std::FILE* out) {
    if (threads < 1)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const size_t workers = std::min(files.size(), static_cast<size_t>(threads));
    const size_t window = std::max<size_t>(1, workers * kAheadPerThread);

    const std::string header = ImageFacts::RecordHeader(format);
    bool good = std::fwrite(header.data(), 1, header.size(), out) == header.size();

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Slot> slots(window);
    size_t next = 0;    // the next file a worker takes
    size_t written = 0; // files whose records are out

    auto record = [&](size_t index, DentalRAWReader& reader) {
        Slot slot;
        try {
            slot.text = RecordOf(files[index], format, reader, slot.failed);
        } catch (const std::bad_alloc&) {
            slot.failed = true;
            slot.text = ImageFacts::FailedRecord(format, files[index], "out of memory");
        }
        slot.done = true;
        return slot;
    };
    bool allLoaded = true;
    auto emit = [&](const Slot& slot) {
        allLoaded = allLoaded && !slot.failed;
        good = good && std::fwrite(slot.text.data(), 1, slot.text.size(), out) == slot.text.size();
    };

    auto work = [&] {
        DentalRAWReader reader;
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            changed.wait(held, [&] { return next >= files.size() || next < written + window; });
            if (next >= files.size())
                return;
            const size_t index = next++;
            held.unlock();
            Slot slot = record(index, reader);
            held.lock();
            slots[index % window] = std::move(slot);
            changed.notify_all();
        }
    };
    // A thread the system refuses (a limit on processes) leaves the work to
    // those already started; with none at all, this thread does it alone.
    std::vector<std::thread> pool;
    try {
        for (size_t t = 0; t < workers; ++t)
            pool.emplace_back(work);
    } catch (const std::system_error&) {
    }
    if (pool.empty()) {
        DentalRAWReader reader;
        for (size_t index = 0; index < files.size(); ++index)
            emit(record(index, reader));
    }

    {
        std::unique_lock<std::mutex> held(lock);
        while (!pool.empty() && written < files.size()) {
            Slot& slot = slots[written % window];
            changed.wait(held, [&] { return slot.done; });
            const Slot taken = std::move(slot);
            slot = Slot();
            ++written;
            changed.notify_all();
            held.unlock();
            emit(taken);
            held.lock();
        }
    }
    for (std::thread& t : pool)
        t.join();
    good = std::fflush(out) == 0 && good;
    return allLoaded && good;
}
