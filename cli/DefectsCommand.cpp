#include "DefectsCommand.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "AtomicFile.h"
#include "Calibration.h"
#include "CsvText.h"
#include "DentalRAWReader.h"
#include "OutputTarget.h"
#include "UsableCores.h"

namespace {

ImageFacts::Field Count(const std::string& name, uint64_t n) {
    return ImageFacts::Field{name, ImageFacts::Field::kNumber, std::to_string(n)};
}

// `--defects cap1.raw cap2.raw`, a slip of the hand, would turn a capture
// into a CSV, and `--defects dark.raw --dark dark.raw` the reference read:
// OUT may replace only an empty file or an earlier defect list, of one file
// or of several (its first column the path).
bool MayReplace(const std::vector<std::string>& files, const std::string& output,
                const Calibration& calibration, std::string& reason) {
    std::vector<OutputTarget::Input> inputs;
    for (const std::string& file : files)
        inputs.push_back({file, "the FILE being mapped"});
    for (const std::string& dark : calibration.DarkFiles())
        inputs.push_back({dark, "a --dark frame this call reads"});
    for (const std::string& flat : calibration.FlatFiles())
        inputs.push_back({flat, "a --flat frame this call reads"});
    std::string header = DefectsCommand::kCsvHeader;
    header.pop_back();
    if (OutputTarget::MayReplaceCsv(output, header, "a defect list", inputs, reason))
        return true;
    std::string ignored;
    return OutputTarget::MayReplaceCsv(output, "path," + header, "a defect list", inputs, ignored);
}

// The rows of the defects from .. to - 1, each starting with `prefix` (the
// path column of several files, or nothing), put together in place: the map
// lists its defects, so the frame's pixels are not scanned again.
std::string FormatRows(const std::string& prefix, const DentalRAWReader& reader,
                       const DefectMap& map, size_t from, size_t to) {
    const std::vector<uint16_t>& levels = reader.Pixels();
    const std::vector<DefectClass>& classes = map.Classes();
    const std::vector<uint16_t>& references = map.DefectReferences();
    const std::vector<uint32_t>& pixels = map.DefectPixels();
    const std::vector<uint32_t>& clusters = map.DefectNumbers();
    const uint32_t width = static_cast<uint32_t>(map.Width());
    // Room for the longest row: the prefix, five numbers of at most 10
    // digits, the longest class name and six separators. The rows are put
    // together in a block on the stack and appended to the text, which is
    // reserved for the longest rows but never filled ahead: a reserve touches
    // no page, so only the 2.3 MB used of 4.4 MB reserved for 61,546 rows
    // are fresh pages, where a text that grew would copy itself into new
    // ones (a text reserved for rows of 32 bytes, as rows of 36 to 40 came,
    // took 350 page faults more).
    const size_t longestRow = prefix.size() + 5 * 10 + 16 + 6;
    std::string text;
    text.reserve(longestRow * (to - from));
    char block[32768];
    char* at = block;
    auto number = [&](uint32_t v, char after) {
        at = std::to_chars(at, at + 10, v).ptr;
        *at++ = after;
    };
    for (size_t d = from; d < to; ++d) {
        if (static_cast<size_t>(at - block) + longestRow > sizeof block) {
            text.append(block, at);
            at = block;
        }
        if (longestRow > sizeof block) {
            // A path too long for the block goes straight to the text.
            text.append(block, at);
            text += prefix;
            at = block;
        } else {
            at = std::copy(prefix.begin(), prefix.end(), at);
        }
        const uint32_t i = pixels[d];
        number(i % width, ',');
        number(i / width, ',');
        number(levels[i], ',');
        number(references[d], ',');
        const char* name = DefectsCommand::ClassName(classes[i]);
        at = std::copy(name, name + std::strlen(name), at);
        *at++ = ',';
        number(clusters[d], '\n');
    }
    text.append(block, at);
    return text;
}

// The rows are put together on every core, each a share of the defects in
// order, and handed to the file one share after another: 61,546 rows of a
// 2000 x 1504 radiograph take about 6 ms on one core. Below this many
// defects a share is not worth a thread.
constexpr size_t kRowsPerShare = 4096;

// False when memory runs out.
bool WriteRows(AtomicFile& file, const std::string& prefix, const DentalRAWReader& reader,
               const DefectMap& map) {
    const size_t defects = map.DefectPixels().size();
    const size_t shares =
        std::clamp<size_t>(defects / kRowsPerShare, 1, std::max(1u, UsableCores()));
    std::vector<std::string> texts(shares);
    std::atomic<bool> failed{false};
    auto format = [&](size_t s) {
        try {
            texts[s] =
                FormatRows(prefix, reader, map, defects * s / shares, defects * (s + 1) / shares);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    };
    std::vector<std::thread> helpers;
    size_t started = 1;
    try {
        helpers.reserve(shares - 1);
        for (; started < shares; ++started)
            helpers.emplace_back(format, started);
    } catch (const std::system_error&) {
        // The shares of threads that did not start are put together here.
    } catch (const std::bad_alloc&) {
    }
    // Each share goes to the file as soon as it and those before it are
    // ready, while the later ones are still put together; a failure leaves
    // a file that is never committed.
    format(0);
    for (size_t s = 0; s < shares; ++s) {
        if (s >= started)
            format(s);
        else if (s > 0)
            helpers[s - 1].join();
        if (failed)
            break;
        file.Write(texts[s]);
        std::string().swap(texts[s]);
    }
    for (size_t h = 0; h < helpers.size(); ++h)
        if (helpers[h].joinable())
            helpers[h].join();
    return !failed;
}

// The map of one file, corrected first, with its medians on every core.
bool MapFile(const std::string& input, const DefectMapOptions& options,
             const Calibration& calibration, DentalRAWReader& reader, CorrectedFrame& frame,
             DefectMap& map, std::string& error) {
    std::string reason;
    std::vector<uint16_t> raw;
    if (!calibration.Load(input, reader, frame, reason, &raw)) {
        error = input + ": " + reason;
        return false;
    }
    DefectMapOptions all = options;
    all.threads = static_cast<int32_t>(UsableCores());
    if (!map.Build(reader.Pixels(), raw, all, calibration.Correction().NoFlatResponse(), reason)) {
        error = input + ": " + reason;
        return false;
    }
    return true;
}

std::vector<ImageFacts::Field> Summary(const std::string& input, const DefectMap& map) {
    uint32_t largest = 0;
    for (const DefectCluster& c : map.Clusters())
        largest = std::max(largest, c.size);
    std::vector<ImageFacts::Field> fields;
    fields.push_back(ImageFacts::Field{"path", ImageFacts::Field::kText, input});
    fields.push_back(Count("defect_pixels", map.Defects()));
    for (size_t c = 1; c < kDefectClasses; ++c)
        fields.push_back(Count(DefectsCommand::ClassName(static_cast<DefectClass>(c)),
                               map.Count(static_cast<DefectClass>(c))));
    fields.push_back(Count("clusters", map.Clusters().size()));
    fields.push_back(Count("largest_cluster", largest));
    fields.push_back(Count("bad_rows", map.BadRows().size()));
    fields.push_back(Count("bad_columns", map.BadColumns().size()));
    return fields;
}

} // namespace

const char DefectsCommand::kCsvHeader[] = "x,y,level,reference,class,cluster\n";

const char* DefectsCommand::ClassName(DefectClass c) {
    switch (c) {
    case DefectClass::kNone:
        return "";
    case DefectClass::kNoFlatResponse:
        return "no_flat_response";
    case DefectClass::kDead:
        return "dead";
    case DefectClass::kSaturated:
        return "saturated";
    case DefectClass::kOverResponding:
        return "over_responding";
    case DefectClass::kUnderResponding:
        return "under_responding";
    }
    return "";
}

bool DefectsCommand::Run(const std::string& input, const std::string& output,
                         const DefectMapOptions& options, const Calibration& calibration,
                         ImageFacts::Format format, std::FILE* out, std::string& error) {
    return Run(std::vector<std::string>{input}, output, options, calibration, format, out, error);
}

bool DefectsCommand::Run(const std::vector<std::string>& inputs, const std::string& output,
                         const DefectMapOptions& options, const Calibration& calibration,
                         ImageFacts::Format format, std::FILE* out, std::string& error) {
    std::string refusal;
    if (!MayReplace(inputs, output, calibration, refusal)) {
        error = "refusing to replace " + output + ": " + refusal;
        return false;
    }
    const bool several = inputs.size() > 1;
    try {
        AtomicFile file(output);
        if (!file.Open()) {
            error = "cannot write " + output + ": " + file.Error();
            return false;
        }
        file.Write((several ? std::string("path,") : std::string()) + kCsvHeader);
        std::string summaries;
        for (const std::string& input : inputs) {
            DentalRAWReader reader;
            CorrectedFrame frame;
            DefectMap map;
            if (!MapFile(input, options, calibration, reader, frame, map, error))
                return false;
            if (!WriteRows(file, several ? CsvText::Field(input) + "," : std::string(), reader,
                           map)) {
                error = "out of memory";
                return false;
            }
            std::vector<ImageFacts::Field> fields = Summary(input, map);
            for (ImageFacts::Field& f : calibration.RecordFields(&frame))
                fields.push_back(std::move(f));
            if (summaries.empty())
                summaries = ImageFacts::HeaderOf(format, fields);
            summaries += ImageFacts::RecordOf(format, fields);
        }
        if (!file.Commit()) {
            error = "cannot write " + output + ": " + file.Error();
            return false;
        }
        if (std::fwrite(summaries.data(), 1, summaries.size(), out) != summaries.size() ||
            std::fflush(out) != 0) {
            error = "cannot write the record";
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
}
