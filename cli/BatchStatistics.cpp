/*
 * Writes one statistics record per file, in the order given. Run writes the header, then hands
 * each file index to OrderedPool workers. Each worker makes one DentalRAWReader at its first file
 * and reuses it, passing it to RecordOf. The emit step writes the records in file order and tracks
 * whether any record failed and whether every byte was written. RecordOf loads a file through the
 * calibration (an empty Calibration when none is given), measures it, and may add defect counts
 * and a difference. ExtraFields supplies the same trailing fields with absent values, so that
 * headers and failed records line up with measured ones.
 */
#include "BatchStatistics.h"

#include <algorithm>
#include <memory>
#include <new>

#include "Calibration.h"
#include "DefectMap.h"
#include "DentalRAWReader.h"
#include "DifferenceFrame.h"
#include "FrameDifference.h"
#include "OrderedPool.h"
#include "RegionStatistics.h"
#include "UsableCores.h"

namespace {

// The error text of every record that ran out of memory.
const char kOutOfMemory[] = "out of memory";

// A number field holding `n` in decimal.
ImageFacts::Field Count(const char* name, uint32_t n) {
    return ImageFacts::Field{name, ImageFacts::Field::kNumber, std::to_string(n)};
}

} // namespace

// The order here must match what RecordOf appends: calibration fields, then the defect counts,
// then the difference fields. Otherwise header columns and record fields would not line up.
// Passing nullptr to RecordFields and Fields gives their names with absent values.
std::vector<ImageFacts::Field> BatchStatistics::ExtraFields(const Extras& extras) {
    std::vector<ImageFacts::Field> fields;
    if (extras.calibration)
        fields = extras.calibration->RecordFields(nullptr);
    if (extras.defects) {
        fields.push_back(ImageFacts::Field{"defect_pixels", ImageFacts::Field::kAbsent, ""});
        fields.push_back(ImageFacts::Field{"clusters", ImageFacts::Field::kAbsent, ""});
    }
    if (extras.difference) {
        const std::vector<ImageFacts::Field> difference = DifferenceFrame::Fields(nullptr);
        fields.insert(fields.end(), difference.begin(), difference.end());
    }
    return fields;
}

// The reader reports by LastFailure(), not by Load's result: a file with no
// whole pixel loads (its record says 0 pixels), and Load's result for it
// depends on what the reader held before.
std::string BatchStatistics::RecordOf(const std::string& path, ImageFacts::Format format,
                                      DentalRAWReader& reader, bool& failed,
                                      const ImageRegion* region) {
    // Only the region is set; calibration, defects and difference stay null and maxLevel stays at
    // the top level.
    Extras extras;
    extras.region = region;
    return RecordOf(path, format, extras, reader, failed);
}

std::string BatchStatistics::RecordOf(const std::string& path, ImageFacts::Format format,
                                      const Extras& extras, DentalRAWReader& reader, bool& failed) {
    // Set first, so every early return below reports a failure; only the measured paths clear it.
    failed = true;
    // `regions` takes precedence: the single `region` is used only when the list is empty.
    std::vector<ImageRegion> regions = extras.regions;
    if (regions.empty() && extras.region)
        regions.push_back(*extras.region);
    const bool withRegion = !regions.empty();
    const std::vector<ImageFacts::Field> extra = ExtraFields(extras);
    // One failed record per region, so a file yields as many records whether or not it loads. For
    // example, three regions give three error records and no region gives one.
    auto failedRecords = [&](const std::string& error) {
        std::string text;
        for (size_t i = 0; i < (withRegion ? regions.size() : 1); ++i)
            text += ImageFacts::FailedRecord(format, path, error, withRegion, extra);
        return text;
    };
    try {
        CorrectedFrame frame;
        std::vector<uint16_t> raw;
        std::string error;
        // An inactive calibration, so Load below only loads the file.
        const Calibration none;
        const Calibration& calibration = extras.calibration ? *extras.calibration : none;
        // The levels as read are kept where saturation must be judged on
        // them: the defect map's class, and a sensor maximum below 65535 on
        // a corrected frame (the correction counts 65535 itself).
        const bool keepRaw =
            extras.defects || (calibration.Active() && extras.maxLevel < ImageFacts::kTopLevel);
        if (!calibration.Load(path, reader, frame, error, keepRaw ? &raw : nullptr))
            return failedRecords(error);
        ThresholdInfo threshold;
        // A threshold that cannot be detected falls back to a default ThresholdInfo rather than
        // failing the file.
        if (!reader.DetectThreshold(threshold))
            threshold = ThresholdInfo();
        ImageFacts facts = ImageFacts::Of(reader, threshold, extras.maxLevel);
        // Saturation is the sensor's: counted as read, before the correction.
        if (calibration.Active())
            facts.saturatedPixels =
                raw.empty()
                    ? frame.saturatedAsRead
                    : static_cast<uint32_t>(std::count_if(raw.begin(), raw.end(), [&](uint16_t v) {
                          return v >= extras.maxLevel;
                      }));
        // Replaces the fields wholesale with this frame's clamped counts, so defect and difference
        // fields must be appended after it.
        if (extras.calibration)
            facts.extraFields = calibration.RecordFields(&frame);
        if (extras.defects) {
            DefectMap map;
            // Every core is asked for: the medians take only those that the
            // batch's other files leave free, so one file gets them all and
            // eight files on eight workers one each.
            DefectMapOptions options = *extras.defects;
            // Overrides any thread count in the caller's options.
            options.threads = static_cast<int32_t>(UsableCores());
            const std::vector<uint32_t>& noResponse = calibration.Correction().NoFlatResponse();
            // The reader holds the corrected pixels after Load; `raw` holds the levels as read,
            // and is empty when nothing was kept.
            if (!map.Build(reader.Pixels(), raw, options, noResponse, error))
                return failedRecords(error);
            facts.extraFields.push_back(Count("defect_pixels", map.Defects()));
            facts.extraFields.push_back(
                Count("clusters", static_cast<uint32_t>(map.Clusters().size())));
        }
        const PixelSpan image = PixelSpan::Of(reader);
        bool differenceFits = true;
        if (extras.difference) {
            // The difference fits only when the image is non-empty and the same size as B. If it
            // does not, the error goes into the facts, yet records are still written, with absent
            // difference fields.
            differenceFits = !image.empty() &&
                             FrameDifference::SameSize(image, extras.difference->Span(), error);
            if (!differenceFits)
                facts.error = image.empty() ? std::string("no image") : error;
        }
        // The difference over the pixels a record measures, appended to its fields.
        auto withDifference = [&](const ImageRegion& region) {
            // A copy per record, so each region gets only its own difference fields appended.
            ImageFacts f = facts;
            if (extras.difference) {
                FrameDifference::Statistics d;
                // When the sizes differ, `d` stays default and Fields gets nullptr, giving absent
                // values.
                if (differenceFits)
                    d = FrameDifference::Of(image, extras.difference->Span(), region);
                const std::vector<ImageFacts::Field> fields =
                    DifferenceFrame::Fields(differenceFits ? &d : nullptr);
                f.extraFields.insert(f.extraFields.end(), fields.begin(), fields.end());
            }
            return f;
        };
        if (!withRegion) {
            // Without regions, only a difference that does not fit fails the file; the whole image
            // is the measured region.
            failed = !differenceFits;
            return withDifference(ImageRegion{0, 0, image.width, image.height})
                .Record(format, path);
        }
        std::string text;
        bool anyFailed = !differenceFits;
        for (const ImageRegion& region : regions) {
            const RegionStatistics measured = RegionStatistics::Of(reader, region);
            // A region that misses the file measures empty: it fails the file, but its record is
            // still written.
            anyFailed = anyFailed || measured.empty();
            text += withDifference(region).Record(format, path, &measured);
        }
        failed = anyFailed;
        return text;
    } catch (const std::bad_alloc&) {
        failed = true;
        return failedRecords(kOutOfMemory);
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
    // The number of workers, from the file count and the requested threads.
    const size_t workers = OrderedPool::Workers(files.size(), threads);
    bool good = true;
    try {
        // Running out of memory for the header marks the output bad, but the files still run so
        // that their failures are counted.
        const std::string header = ImageFacts::RecordHeader(
            format, extras.region != nullptr || !extras.regions.empty(), ExtraFields(extras));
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
            result.text = ImageFacts::FailedRecord(
                format, files[index], kOutOfMemory,
                extras.region != nullptr || !extras.regions.empty(), ExtraFields(extras));
        }
        return result;
    };
    bool allLoaded = true;
    // Called in file order. Once `good` is false, the && skips every later write, so nothing
    // follows a failed header or record.
    auto emit = [&](OrderedPool::Result& result) {
        allLoaded = allLoaded && !result.failed;
        good = good &&
               std::fwrite(result.text.data(), 1, result.text.size(), out) == result.text.size();
    };
    OrderedPool::Run(files.size(), workers, job, emit);
    // Flushed even when a write failed; the flush comes first in the && so it always runs.
    good = std::fflush(out) == 0 && good;
    return allLoaded && good;
}
