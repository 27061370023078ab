#include "BatchStatistics.h"

#include <memory>
#include <new>

#include "DentalRAWReader.h"
#include "OrderedPool.h"
#include "RegionStatistics.h"

namespace {

const char kOutOfMemory[] = "out of memory";

} // namespace

// The reader reports by LastFailure(), not by Load's result: a file with no
// whole pixel loads (its record says 0 pixels), and Load's result for it
// depends on what the reader held before.
std::string BatchStatistics::RecordOf(const std::string& path, ImageFacts::Format format,
                                      DentalRAWReader& reader, bool& failed,
                                      const ImageRegion* region) {
    failed = true;
    const bool withRegion = region != nullptr;
    try {
        reader.Load(path);
        if (!reader.LastFailure().empty())
            return ImageFacts::FailedRecord(format, path, reader.LastFailure(), withRegion);
        if (reader.MissingPixels() > 0)
            return ImageFacts::FailedRecord(
                format, path, ImageFacts::EndedEarlyText(reader.MissingPixels()), withRegion);
        ThresholdInfo threshold;
        if (!reader.DetectThreshold(threshold))
            threshold = ThresholdInfo();
        const ImageFacts facts = ImageFacts::Of(reader, threshold);
        if (!region) {
            failed = false;
            return facts.Record(format, path);
        }
        const RegionStatistics measured = RegionStatistics::Of(reader, *region);
        failed = measured.empty();
        return facts.Record(format, path, &measured);
    } catch (const std::bad_alloc&) {
        failed = true;
        return ImageFacts::FailedRecord(format, path, kOutOfMemory, withRegion);
    }
}

bool BatchStatistics::Run(const std::vector<std::string>& files, ImageFacts::Format format,
                          int threads, std::FILE* out, const ImageRegion* region) {
    const size_t workers = OrderedPool::Workers(files.size(), threads);
    bool good = true;
    try {
        const std::string header = ImageFacts::RecordHeader(format, region != nullptr);
        good = std::fwrite(header.data(), 1, header.size(), out) == header.size();
    } catch (const std::bad_alloc&) {
        good = false;
    }

    // Each worker makes its reader (65535 bins) at its first file, where
    // running out of memory is that file's error.
    std::vector<std::unique_ptr<DentalRAWReader>> readers(workers);
    auto job = [&](size_t index, size_t worker) {
        OrderedPool::Result result;
        try {
            std::unique_ptr<DentalRAWReader>& reader = readers[worker];
            if (!reader)
                reader = std::make_unique<DentalRAWReader>();
            result.text = RecordOf(files[index], format, *reader, result.failed, region);
        } catch (const std::bad_alloc&) {
            result.failed = true;
            result.text =
                ImageFacts::FailedRecord(format, files[index], kOutOfMemory, region != nullptr);
        }
        return result;
    };
    bool allLoaded = true;
    auto emit = [&](OrderedPool::Result& result) {
        allLoaded = allLoaded && !result.failed;
        good = good &&
               std::fwrite(result.text.data(), 1, result.text.size(), out) == result.text.size();
    };
    OrderedPool::Run(files.size(), workers, job, emit);
    good = std::fflush(out) == 0 && good;
    return allLoaded && good;
}
