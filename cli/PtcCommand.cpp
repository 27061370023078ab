/*
 * Runs --ptc by checking the frame list, measuring each pair of frames in parallel through
 * OrderedPool and fitting the photon transfer over all pairs with PhotonTransfer::Analyse. It then
 * writes one row per pair to OUT through AtomicFile, and only after that sends the summary record
 * to `out`. Pair i is frames 2i and 2i+1, and pair 0 is the dark pair. Each pair's result, width
 * and failure text sits in vectors indexed by pair, so the workers write separate slots and the
 * checks after the pool read them in pair order. Nothing reaches OUT until every pair has loaded
 * and the fit has succeeded.
 */
#include "PtcCommand.h"

#include <memory>
#include <new>

#include "AtomicFile.h"
#include "DentalRAWReader.h"
#include "MeasurementRow.h"
#include "OrderedPool.h"
#include "OutputTarget.h"

namespace {

using Field = ImageFacts::Field;

Field Number(const char* name, const std::string& text) {
    return Field{name, Field::kNumber, text};
}

// A double written in full by MeasurementRow::Figure, so the row reads back to the same value.
Field Figure(const char* name, double value) {
    return Number(name, MeasurementRow::Figure(value));
}

// An empty optional becomes an absent field rather than a number.
Field Optional(const char* name, const std::optional<double>& value) {
    return value ? Figure(name, *value) : Field{name, Field::kAbsent, ""};
}

// The two readers one worker thread keeps for frames A and B of a pair; made once per worker and
// reused for every pair it measures.
struct Worker {
    DentalRAWReader a;
    DentalRAWReader b;
};

// The reader reports by LastFailure(): a file with no whole row loads with
// no pixels, which is refused here as "no image".
bool LoadFrame(const std::string& path, DentalRAWReader& reader, std::string& error) {
    reader.Load(path);
    // The checks run in order: a load failure, then a file that ended before its size
    // (MissingPixels), then an empty pixel span; each error starts with the path.
    if (!reader.LastFailure().empty()) {
        error = path + ": " + reader.LastFailure();
        return false;
    }
    if (reader.MissingPixels() > 0) {
        error = path + ": " + ImageFacts::EndedEarlyText(reader.MissingPixels());
        return false;
    }
    if (PixelSpan::Of(reader).empty()) {
        error = path + ": no image";
        return false;
    }
    return true;
}

} // namespace

std::vector<Field> PtcCommand::PairFields(size_t index, const std::string& pathA,
                                          const std::string& pathB,
                                          const PhotonTransfer::Pair& pair,
                                          const PhotonTransfer::Pair& dark, const double* exposure,
                                          std::optional<bool> inGainFit) {
    // The dark-relative figures subtract `dark`; for the dark pair itself (index 0, passed as both
    // pair and dark) they are 0. The order of this list is the column order of every row.
    return {
        Number("pair", std::to_string(index)),
        Figure("mean", pair.mean),
        Figure("variance", pair.variance),
        Figure("mean_minus_dark", pair.mean - dark.mean),
        Figure("variance_minus_dark", pair.variance - dark.variance),
        Figure("spatial_variance", pair.spatialVariance),
        Figure("mean_a", pair.meanA),
        Figure("mean_b", pair.meanB),
        Number("n", std::to_string(pair.n)),
        Number("saturated_pixels", std::to_string(pair.saturatedPixels)),
        exposure ? Figure("exposure", *exposure) : Field{"exposure", Field::kAbsent, ""},
        inGainFit ? Number("in_gain_fit", *inGainFit ? "1" : "0")
                  : Field{"in_gain_fit", Field::kAbsent, ""},
        Field{"path_a", Field::kText, pathA},
        Field{"path_b", Field::kText, pathB},
    };
}

std::vector<Field> PtcCommand::SummaryFields(const PhotonTransfer::Result& r) {
    std::vector<Field> fields = {
        Number("pairs", std::to_string(r.pairs)),
        Figure("gain_dn_per_electron", r.gain),
        Figure("read_noise_dn", r.readNoiseDn),
        Optional("read_noise_electrons", r.readNoiseElectrons),
        Figure("dsnu_dn", r.dsnuDn),
        Optional("prnu_percent", r.prnuPercent),
        Figure("full_well_electrons", r.fullWellElectrons),
        Optional("dynamic_range_db", r.dynamicRangeDb),
    };
    // The four linearity columns are either all figures or all absent, so the summary has the same
    // fields in the same order whether or not exposures were given.
    const char* linearity[] = {"linearity_error_percent", "linearity_min_deviation_percent",
                               "linearity_max_deviation_percent", "linearity_points"};
    if (r.linearity) {
        fields.push_back(Figure(linearity[0], r.linearity->errorPercent));
        fields.push_back(Figure(linearity[1], r.linearity->minDeviationPercent));
        fields.push_back(Figure(linearity[2], r.linearity->maxDeviationPercent));
        fields.push_back(Number(linearity[3], std::to_string(r.linearity->points)));
    } else {
        for (const char* name : linearity)
            fields.push_back(Field{name, Field::kAbsent, ""});
    }
    fields.push_back(Number("saturation_pair", std::to_string(r.saturationPair)));
    fields.push_back(Number("prnu_pair", std::to_string(r.prnuPair)));
    fields.push_back(Number("gain_pairs", std::to_string(r.gainPairs)));
    return fields;
}

// Every frame must have the dark pair's size: a pair of another size, or a
// pair whose frames differ, is the photon transfer of another sensor.
PtcCommand::Outcome PtcCommand::Run(const Options& options, std::FILE* out, std::string& error) {
    const size_t frames = options.frames.size();
    // Usage errors are checked before any file is read. Zero, one or any odd count is refused: 1
    // frame gives "1 frame was given", 3 give "3 frames were given".
    if (frames < 2 || frames % 2 != 0) {
        error = "--ptc takes pairs of frames, the dark pair first: " + std::to_string(frames) +
                (frames == 1 ? " frame was" : " frames were") + " given";
        return Outcome::kUsage;
    }
    for (const std::string& frame : options.frames) {
        bool same = false;
        // Writing OUT over a frame would replace that frame's data, so any frame that is the same
        // regular file as OUT stops the command.
        if (OutputTarget::IsRegularOutput(frame, options.output, same) && same) {
            error = "refusing to replace " + options.output + ": it is one of the frames";
            return Outcome::kUsage;
        }
    }
    const size_t count = frames / 2;
    // Exposures are optional, but when given there must be exactly one per pair.
    if (!options.exposures.empty() && options.exposures.size() != count) {
        error = "--exposures gives " + std::to_string(options.exposures.size()) + " values for " +
                std::to_string(count) + " pairs";
        return Outcome::kUsage;
    }
    try {
        std::vector<PhotonTransfer::Pair> pairs(count);
        std::vector<int32_t> widths(count, 0);
        std::vector<std::string> failures(count);
        // The thread count OrderedPool settles on for `count` jobs and --threads; `held` has one
        // slot per worker, filled by that worker's first job.
        const size_t workers = OrderedPool::Workers(count, options.threads);
        std::vector<std::unique_ptr<Worker>> held(workers);
        auto job = [&](size_t index, size_t worker) {
            OrderedPool::Result result;
            try {
                if (!held[worker])
                    held[worker] = std::make_unique<Worker>();
                Worker& w = *held[worker];
                const std::string& a = options.frames[2 * index];
                const std::string& b = options.frames[2 * index + 1];
                std::string reason;
                // A load failure writes its own message into failures[index]; the short-circuit
                // stops at frame A's failure without loading B.
                if (!LoadFrame(a, w.a, failures[index]) || !LoadFrame(b, w.b, failures[index])) {
                    result.failed = true;
                } else if (!PhotonTransfer::MeasurePair(PixelSpan::Of(w.a), PixelSpan::Of(w.b),
                                                        options.region, options.maxLevel,
                                                        pairs[index], reason)) {
                    failures[index] =
                        "pair " + std::to_string(index) + " (" + a + " and " + b + "): " + reason;
                    result.failed = true;
                }
                // Widths are compared after the pool, pair by pair, and only once that pair is
                // known to have no failure.
                widths[index] = w.a.Width();
            } catch (const std::bad_alloc&) {
                failures[index] = "pair " + std::to_string(index) + ": out of memory";
                result.failed = true;
            }
            return result;
        };
        // Every job writes its own slots, so emit has nothing to do.
        auto emit = [](OrderedPool::Result&) {};
        OrderedPool::Run(count, workers, job, emit);
        // Pairs are checked in index order, so the reported error is the lowest-numbered pair's,
        // whatever order the threads finished in; each width is compared with the dark pair's.
        for (size_t i = 0; i < count; ++i) {
            if (!failures[i].empty()) {
                error = failures[i];
                return Outcome::kFailed;
            }
            if (widths[i] != widths[0]) {
                error = "pairs of different sizes: pair " + std::to_string(i) + " (" +
                        options.frames[2 * i] + ") is " + std::to_string(widths[i]) +
                        " pixels wide, the dark pair " + std::to_string(widths[0]);
                return Outcome::kFailed;
            }
        }
        PhotonTransfer::Result result;
        std::string reason;
        // The fit runs over all pairs at once; Analyse's reason becomes the error.
        if (!PhotonTransfer::Analyse(pairs, options.exposures, result, reason)) {
            error = reason;
            return Outcome::kFailed;
        }

        // Rows go into AtomicFile, so OUT is replaced only at Commit; a return before that leaves
        // it as it was.
        AtomicFile file(options.output);
        if (!file.Open()) {
            error = "cannot write " + options.output + ": " + file.Error();
            return Outcome::kFailed;
        }
        for (size_t i = 0; i < count; ++i) {
            // Without --exposures every row gets an absent exposure field.
            const double* exposure = options.exposures.empty() ? nullptr : &options.exposures[i];
            const std::vector<Field> fields =
                PairFields(i, options.frames[2 * i], options.frames[2 * i + 1], pairs[i], pairs[0],
                           exposure, static_cast<bool>(result.inGainFit[i]));
            // The header comes from the first row's fields and is written once, before any record.
            if (i == 0)
                file.Write(ImageFacts::HeaderOf(options.format, fields));
            file.Write(ImageFacts::RecordOf(options.format, fields));
        }
        if (!file.Commit()) {
            error = "cannot write " + options.output + ": " + file.Error();
            return Outcome::kFailed;
        }
        // The summary goes to `out` only after OUT has been committed, as a header and one record
        // in the chosen format.
        const std::vector<Field> summary = SummaryFields(result);
        const std::string text = ImageFacts::HeaderOf(options.format, summary) +
                                 ImageFacts::RecordOf(options.format, summary);
        // A short write and a failed flush both count as failure.
        if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
            error = "cannot write the record";
            return Outcome::kFailed;
        }
        return Outcome::kDone;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return Outcome::kFailed;
    }
}
