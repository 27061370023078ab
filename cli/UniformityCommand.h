#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ImageFacts.h"
#include "ImageRegion.h"
#include "Uniformity.h"

class Calibration;

// --uniformity: the tiled uniformity of flat fields (Uniformity), one record
// per file in the order given, and the tiles themselves with --map.
namespace UniformityCommand {

struct Options {
    std::vector<std::string> files;
    int32_t tile = Uniformity::kDefaultTile;
    int32_t border = Uniformity::kDefaultBorder;
    const ImageRegion* region = nullptr;
    std::string map; // the tiles' CSV; none when empty
    ImageFacts::Format format = ImageFacts::Format::kCsv;
    int threads = 0;                          // files read at a time; below 1, one per core
    const Calibration* calibration = nullptr; // corrects every file first when not null
};

// The record's fields: path, tiles_x, tiles_y, then mean, global and local
// of signal, noise and snr (signal_mean ... snr_local; absent where the
// figure has no value), error (absent when measured). `result` null gives
// the record of a file that failed with `error`.
std::vector<ImageFacts::Field>
RecordFields(const std::string& path, const Uniformity::Result* result, const std::string& error);

// The --map CSV header, "path,tile_x,tile_y,x,y,size,signal,noise,snr", and
// the rows of `result` in tile order (tile_x, tile_y the tile's column and
// row in the grid; x, y its top-left pixel; snr empty when the SD is 0).
extern const char kMapHeader[];
std::string MapRows(const std::string& path, const Uniformity::Result& result);

// Writes the header (CSV) and one record per file to `out`, and the tiles
// of every file measured to the map whole (AtomicFile). True when every
// file was measured and every byte written; a file that does not load, or
// in which not one tile fits, gets a record with its error and the others
// still run. `error` says why the map could not be written.
bool Run(const Options& options, std::FILE* out, std::string& error);

} // namespace UniformityCommand
