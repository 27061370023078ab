#include "DefectsCommand.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "AtomicFile.h"
#include "Calibration.h"
#include "DentalRAWReader.h"
#include "OutputTarget.h"
#include "UsableCores.h"

namespace {

ImageFacts::Field Count(const std::string& name, uint64_t n) {
    return ImageFacts::Field{name, ImageFacts::Field::kNumber, std::to_string(n)};
}

bool SameFile(const std::string& a, const std::string& b) {
    bool same = false;
    return OutputTarget::IsRegularOutput(a, b, same) && same;
}

// Rows are handed to the file a block at a time: a frame of noise can have
// millions of defects, and the whole text need not be held.
bool WriteRows(const std::string& output, const DentalRAWReader& reader, const DefectMap& map,
               std::string& error) {
    std::vector<uint32_t> clusters;
    if (!map.ClusterNumbers(clusters)) {
        error = "out of memory";
        return false;
    }
    AtomicFile file(output);
    if (!file.Open()) {
        error = file.Error();
        return false;
    }
    file.Write(std::string(DefectsCommand::kCsvHeader));
    const std::vector<uint16_t>& levels = reader.Pixels();
    const std::vector<DefectClass>& classes = map.Classes();
    const std::vector<uint16_t>& references = map.References();
    const size_t width = static_cast<size_t>(map.Width());
    std::string block;
    for (size_t i = 0; i < classes.size(); ++i) {
        if (classes[i] == DefectClass::kNone)
            continue;
        block += std::to_string(i % width);
        block += ',';
        block += std::to_string(i / width);
        block += ',';
        block += std::to_string(levels[i]);
        block += ',';
        block += std::to_string(references[i]);
        block += ',';
        block += DefectsCommand::ClassName(classes[i]);
        block += ',';
        block += std::to_string(clusters[i]);
        block += '\n';
        if (block.size() >= 1 << 16) {
            file.Write(block);
            block.clear();
        }
    }
    file.Write(block);
    if (!file.Commit()) {
        error = file.Error();
        return false;
    }
    return true;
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
    if (SameFile(input, output)) {
        error = "refusing to replace " + output + ": it is the FILE being mapped";
        return false;
    }
    try {
        DentalRAWReader reader;
        CorrectedFrame frame;
        std::string reason;
        if (!calibration.Load(input, reader, frame, reason)) {
            error = input + ": " + reason;
            return false;
        }
        DefectMapOptions all = options;
        all.threads = static_cast<int32_t>(UsableCores());
        DefectMap map;
        if (!map.Build(reader.Pixels(), all, calibration.Correction().NoFlatResponse(), reason)) {
            error = input + ": " + reason;
            return false;
        }
        if (!WriteRows(output, reader, map, reason)) {
            error = "cannot write " + output + ": " + reason;
            return false;
        }

        uint32_t largest = 0;
        for (const DefectCluster& c : map.Clusters())
            largest = std::max(largest, c.size);
        std::vector<ImageFacts::Field> fields;
        fields.push_back(ImageFacts::Field{"path", ImageFacts::Field::kText, input});
        fields.push_back(Count("defect_pixels", map.Defects()));
        for (size_t c = 1; c < kDefectClasses; ++c)
            fields.push_back(Count(ClassName(static_cast<DefectClass>(c)),
                                   map.Count(static_cast<DefectClass>(c))));
        fields.push_back(Count("clusters", map.Clusters().size()));
        fields.push_back(Count("largest_cluster", largest));
        fields.push_back(Count("bad_rows", map.BadRows().size()));
        fields.push_back(Count("bad_columns", map.BadColumns().size()));
        return calibration.WriteSummary(out, format, std::move(fields), &frame, error);
    } catch (const std::bad_alloc&) {
        error = input + ": out of memory";
        return false;
    }
}
