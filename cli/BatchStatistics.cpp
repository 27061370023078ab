#include "BatchStatistics.h"

#include <memory>
#include <new>

#include "Calibration.h"
#include "DefectMap.h"
#include "DentalRAWReader.h"
#include "OrderedPool.h"
#include "RegionStatistics.h"

namespace {

const char kOutOfMemory[] = "out of memory";

ImageFacts::Field Count(const char* name, uint32_t n) {
    return ImageFacts::Field{name, ImageFacts::Field::kNumber, std::to_string(n)};
}

} // namespace

std::vector<ImageFacts::Field> BatchStatistics::ExtraFields(const Extras& extras) {
    std::vector<ImageFacts::Field> fields;
    if (extras.calibration)
        fields = extras.calibration->RecordFields(nullptr);
    if (extras.defects) {
        fields.push_back(ImageFacts::Field{"defect_pixels", ImageFacts::Field::kAbsent, ""});
        fields.push_back(ImageFacts::Field{"clusters", ImageFacts::Field::kAbsent, ""});
    }
    return fields;
}

// The reader reports by LastFailure(), not by Load's result: a file with no
// whole pixel loads (its record says 0 pixels), and Load's result for it
// depends on what the reader held before.
std::string BatchStatistics::RecordOf(const std::string& path, ImageFacts::Format format,
                                      DentalRAWReader& reader, bool& failed,
                                      const ImageRegion* region) {
    Extras extras;
    extras.region = region;
    return RecordOf(path, format, extras, reader, failed);
}

std::string BatchStatistics::RecordOf(const std::string& path, ImageFacts::Format format,
                                      const Extras& extras, DentalRAWReader& reader, bool& failed) {
    failed = true;
    const bool withRegion = extras.region != nullptr;
    const std::vector<ImageFacts::Field> extra = ExtraFields(extras);
    try {
        CorrectedFrame frame;
        std::vector<uint16_t> raw;
        std::string error;
        const Calibration none;
        const Calibration& calibration = extras.calibration ? *extras.calibration : none;
        if (!calibration.Load(path, reader, frame, error, extras.defects ? &raw : nullptr))
            return ImageFacts::FailedRecord(format, path, error, withRegion, extra);
        ThresholdInfo threshold;
        if (!reader.DetectThreshold(threshold))
            threshold = ThresholdInfo();
        ImageFacts facts = ImageFacts::Of(reader, threshold);
        // Saturation is the sensor's: counted as read, before the correction.
        if (calibration.Active())
            facts.saturatedPixels = frame.saturatedAsRead;
        if (extras.calibration)
            facts.extraFields = calibration.RecordFields(&frame);
        if (extras.defects) {
            DefectMap map;
            DefectMapOptions options = *extras.defects;
            options.threads = 1;
            const std::vector<uint32_t>& noResponse = calibration.Correction().NoFlatResponse();
            if (!map.Build(reader.Pixels(), raw, options, noResponse, error))
                return ImageFacts::FailedRecord(format, path, error, withRegion, extra);
            facts.extraFields.push_back(Count("defect_pixels", map.Defects()));
            facts.extraFields.push_back(
                Count("clusters", static_cast<uint32_t>(map.Clusters().size())));
        }
        if (!withRegion) {
            failed = false;
            return facts.Record(format, path);
        }
        const RegionStatistics measured = RegionStatistics::Of(reader, *extras.region);
        failed = measured.empty();
        return facts.Record(format, path, &measured);
    } catch (const std::bad_alloc&) {
        failed = true;
        return ImageFacts::FailedRecord(format, path, kOutOfMemory, withRegion, extra);
    }
}

bool BatchStatistics::Run(const std::vector<std::string>& files, ImageFacts::Format format,
                          int threads, std::FILE* out, const ImageRegion* region) {
    Extras extras;
    extras.region = region;
    return Run(files, format, threads, extras, out);
}

bool BatchStatistics::Run(const std::vector<std::string>& files, ImageFacts::Format format,
                          int threads, const Extras& extras, std::FILE* out) {
    const size_t workers = OrderedPool::Workers(files.size(), threads);
    bool good = true;
    try {
        const std::string header =
            ImageFacts::RecordHeader(format, extras.region != nullptr, ExtraFields(extras));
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
            result.text = RecordOf(files[index], format, extras, *reader, result.failed);
        } catch (const std::bad_alloc&) {
            result.failed = true;
            result.text = ImageFacts::FailedRecord(format, files[index], kOutOfMemory,
                                                   extras.region != nullptr, ExtraFields(extras));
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
