#include "DefectsCommand.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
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

// Rows are handed to the file a block at a time: a frame of noise can have
// millions of defects, and the whole text need not be held. Each row starts
// with `prefix` (the path column of several files, or nothing). The map
// lists its defects, so the frame's pixels are not scanned again, and each
// row is put together in place in the block: 61,546 rows of a 2000 x 1504
// radiograph in about 3 ms, where appending to a string took 10.
void WriteRows(AtomicFile& file, const std::string& prefix, const DentalRAWReader& reader,
               const DefectMap& map) {
    const std::vector<uint16_t>& levels = reader.Pixels();
    const std::vector<DefectClass>& classes = map.Classes();
    const std::vector<uint16_t>& references = map.References();
    const std::vector<uint32_t>& pixels = map.DefectPixels();
    const std::vector<uint32_t>& clusters = map.DefectNumbers();
    const uint32_t width = static_cast<uint32_t>(map.Width());
    // Room for the longest row: the prefix, five numbers of at most 10
    // digits, the longest class name and six separators.
    const size_t longestRow = prefix.size() + 5 * 10 + 16 + 6;
    std::vector<char> block(std::max<size_t>(size_t{1} << 16, 2 * longestRow));
    char* const begin = block.data();
    char* const full = begin + block.size() - longestRow;
    char* at = begin;
    auto number = [&](uint32_t v, char after) {
        at = std::to_chars(at, at + 10, v).ptr;
        *at++ = after;
    };
    for (size_t d = 0; d < pixels.size(); ++d) {
        const uint32_t i = pixels[d];
        at = std::copy(prefix.begin(), prefix.end(), at);
        number(i % width, ',');
        number(i / width, ',');
        number(levels[i], ',');
        number(references[i], ',');
        const char* name = DefectsCommand::ClassName(classes[i]);
        at = std::copy(name, name + std::strlen(name), at);
        *at++ = ',';
        number(clusters[d], '\n');
        if (at >= full) {
            file.Write(begin, static_cast<size_t>(at - begin));
            at = begin;
        }
    }
    file.Write(begin, static_cast<size_t>(at - begin));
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
            WriteRows(file, several ? CsvText::Field(input) + "," : std::string(), reader, map);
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
