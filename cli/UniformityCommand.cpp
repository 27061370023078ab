/*
 * Measures the tiled uniformity of many files and writes one record for each. It refuses a map
 * that is one of the inputs, opens the map and writes both headers, then hands the files to
 * OrderedPool. Each job loads and measures one file with its worker's reader and frame and returns
 * the record; when a map is open, a measured file's map rows follow after a NUL mark. emit sends
 * the record to `out` and the rows to the map, which is committed at the end.
 */
#include "UniformityCommand.h"

#include <memory>
#include <new>

#include "AtomicFile.h"
#include "Calibration.h"
#include "CsvText.h"
#include "DentalRAWReader.h"
#include "MeasurementRow.h"
#include "OrderedPool.h"
#include "OutputTarget.h"

namespace {

using Field = ImageFacts::Field;

// Adds quantity plus _mean, _global and _local, each as a number, or as absent when that figure
// has no value or `f` is null; the empty `none` lets one loop cover both cases.
void AddFigures(std::vector<Field>& fields, const std::string& quantity,
                const Uniformity::Figures* f) {
    const std::optional<double> none;
    const std::optional<double>* values[] = {f ? &f->mean : &none, f ? &f->global : &none,
                                             f ? &f->local : &none};
    const char* names[] = {"_mean", "_global", "_local"};
    for (int i = 0; i < 3; ++i)
        fields.push_back(*values[i] ? Field{quantity + names[i], Field::kNumber,
                                            MeasurementRow::Figure(**values[i])}
                                    : Field{quantity + names[i], Field::kAbsent, ""});
}

// There is one per pool worker, made on that worker's first job and reused for every later file it
// takes.
struct Worker {
    DentalRAWReader reader;
    CorrectedFrame frame;
};

} // namespace

const char UniformityCommand::kMapHeader[] = "path,tile_x,tile_y,x,y,size,signal,noise,snr\n";

std::vector<Field> UniformityCommand::RecordFields(const std::string& path,
                                                   const Uniformity::Result* result,
                                                   const std::string& error) {
    std::vector<Field> fields = {Field{"path", Field::kText, path}};
    if (result) {
        fields.push_back(Field{"tiles_x", Field::kNumber, std::to_string(result->tilesX)});
        fields.push_back(Field{"tiles_y", Field::kNumber, std::to_string(result->tilesY)});
    } else {
        fields.push_back(Field{"tiles_x", Field::kAbsent, ""});
        fields.push_back(Field{"tiles_y", Field::kAbsent, ""});
    }
    AddFigures(fields, "signal", result ? &result->signal : nullptr);
    AddFigures(fields, "noise", result ? &result->noise : nullptr);
    AddFigures(fields, "snr", result ? &result->snr : nullptr);
    fields.push_back(error.empty() ? Field{"error", Field::kAbsent, ""}
                                   : Field{"error", Field::kText, error});
    return fields;
}

std::string UniformityCommand::MapRows(const std::string& path, const Uniformity::Result& r) {
    std::string rows;
    const std::string quoted = CsvText::Field(path);
    // Tiles are in row-major order: with tilesX 4, tile 6 is column 2, row 1.
    for (size_t i = 0; i < r.tiles.size(); ++i) {
        const Uniformity::Tile& t = r.tiles[i];
        rows += quoted + ',' + std::to_string(i % static_cast<size_t>(r.tilesX)) + ',' +
                std::to_string(i / static_cast<size_t>(r.tilesX)) + ',' + std::to_string(t.x) +
                ',' + std::to_string(t.y) + ',' + std::to_string(r.tile) + ',' +
                MeasurementRow::Figure(t.signal) + ',' + MeasurementRow::Figure(t.noise) + ',' +
                (t.snr ? MeasurementRow::Figure(*t.snr) : std::string()) + '\n';
    }
    return rows;
}

bool UniformityCommand::Run(const Options& options, std::FILE* out, std::string& error) {
    const Calibration none;
    // Without a calibration a default-constructed one is used, so every file goes through the same
    // Load call.
    const Calibration& calibration = options.calibration ? *options.calibration : none;
    std::unique_ptr<AtomicFile> map;
    bool good = true;
    try {
        // Every input is checked before the map is opened, so a refusal writes nothing at all.
        for (const std::string& file : options.files) {
            bool same = false;
            if (!options.map.empty() && OutputTarget::IsRegularOutput(file, options.map, same) &&
                same) {
                error = "refusing to replace " + options.map + ": it is one of the FILEs";
                return false;
            }
        }
        if (!options.map.empty()) {
            map = std::make_unique<AtomicFile>(options.map);
            if (!map->Open()) {
                error = "cannot write " + options.map + ": " + map->Error();
                return false;
            }
            map->Write(std::string(kMapHeader));
        }
        // The header is built from an empty record's fields, so its names and order match those of
        // every record.
        const std::string header =
            ImageFacts::HeaderOf(options.format, RecordFields("", nullptr, ""));
        good = std::fwrite(header.data(), 1, header.size(), out) == header.size();
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }

    const size_t workers = OrderedPool::Workers(options.files.size(), options.threads);
    std::vector<std::unique_ptr<Worker>> held(workers);
    // The map's rows of a file travel with its record, after this mark.
    const char kMark = '\0';
    auto job = [&](size_t index, size_t worker) {
        OrderedPool::Result result;
        const std::string& path = options.files[index];
        try {
            if (!held[worker])
                held[worker] = std::make_unique<Worker>();
            Worker& w = *held[worker];
            std::string reason;
            Uniformity::Result measured;
            // A file that fails to load or to measure gets a record with the reason and no map
            // rows; it is marked failed and the other files still run.
            if (!calibration.Load(path, w.reader, w.frame, reason) ||
                !Uniformity::Measure(PixelSpan::Of(w.reader), options.region, options.tile,
                                     options.border, measured, reason)) {
                result.failed = true;
                result.text =
                    ImageFacts::RecordOf(options.format, RecordFields(path, nullptr, reason));
                return result;
            }
            result.text = ImageFacts::RecordOf(options.format, RecordFields(path, &measured, ""));
            if (map) {
                result.text += kMark;
                result.text += MapRows(path, measured);
            }
        } catch (const std::bad_alloc&) {
            result.failed = true;
            result.text =
                ImageFacts::RecordOf(options.format, RecordFields(path, nullptr, "out of memory"));
        }
        return result;
    };
    bool allMeasured = true;
    auto emit = [&](OrderedPool::Result& result) {
        // One failed file makes Run return false even when every byte was written.
        allMeasured = allMeasured && !result.failed;
        const size_t mark = result.text.find(kMark);
        const size_t length = mark == std::string::npos ? result.text.size() : mark;
        // After the first failed write to `out`, good is false and the && skips every later fwrite
        // there; the map rows are still written.
        good = good && std::fwrite(result.text.data(), 1, length, out) == length;
        if (map && mark != std::string::npos)
            map->Write(result.text.data() + mark + 1, result.text.size() - mark - 1);
    };
    OrderedPool::Run(options.files.size(), workers, job, emit);
    // A write held in the stream's buffer may report its failure only at this flush.
    good = std::fflush(out) == 0 && good;
    if (!good)
        error = "cannot write the records";
    // The map is committed in any case, with the rows of every measured file; if the commit fails,
    // its message replaces any earlier one and Run returns false.
    if (map && !map->Commit()) {
        error = "cannot write " + options.map + ": " + map->Error();
        return false;
    }
    return allMeasured && good;
}
