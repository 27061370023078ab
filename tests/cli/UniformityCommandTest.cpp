#include "UniformityCommand.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MeasurementRow.h"
#include "ProgramRun.h"
#include "SeriesFiles.h"

namespace {

constexpr int kRows = 1504;

// A 7-column frame whose top six rows hold the planted tiles of the
// uniformity tests (a border of 1 around four 2 x 2 tiles of signal 10,
// 20, 30, 40 and a column too narrow for a tile), the rest at 65535 so
// that a region or border in the wrong place changes every figure.
std::vector<uint16_t> PlantedFrame() {
    const uint16_t tiles[2][2][2] = {{{9, 11}, {18, 22}}, {{27, 33}, {38, 42}}};
    std::vector<uint16_t> levels(7 * kRows, 65535);
    for (int y = 1; y <= 4; ++y) {
        levels[static_cast<size_t>(y) * 7 + 5] = 60000;
        for (int x = 1; x <= 4; ++x)
            levels[static_cast<size_t>(y) * 7 + x] = tiles[(y - 1) / 2][(x - 1) / 2][(x - 1) % 2];
    }
    return levels;
}

std::string F(double v) {
    return MeasurementRow::Figure(v);
}

// The record's figures are those worked by hand from the definitions, in
// the fewest digits that read back to the computed doubles; a missing file
// has its record with the error, and the map has the tiles of the others.
TEST(UniformityCommand, RecordsAndMapOfPlantedTiles) {
    TempDir dir;
    const std::string planted = dir.writeLevels("planted.raw", PlantedFrame());
    UniformityCommand::Options options;
    options.files = {planted, dir.file("absent.raw"), planted};
    const ImageRegion region{0, 0, 7, 6};
    options.region = &region;
    options.tile = 2;
    options.border = 1;
    options.map = dir.file("tiles.csv");
    options.threads = 2;
    std::FILE* out = std::tmpfile();
    std::string error;
    EXPECT_FALSE(UniformityCommand::Run(options, out, error));
    const std::vector<std::string> lines = SeriesFiles::Lines(Drain(out));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "path,tiles_x,tiles_y,signal_mean,signal_global,signal_local,noise_mean,"
                        "noise_global,noise_local,snr_mean,snr_global,snr_local,error");
    const double s = std::sqrt(1.0 / 3);
    const double noise[] = {2 * s, 4 * s, 6 * s, 4 * s};
    const double snr[] = {10 / noise[0], 20 / noise[1], 30 / noise[2], 40 / noise[3]};
    const double noiseMean = (noise[0] + noise[1] + noise[2] + noise[3]) / 4;
    const double snrMean = (snr[0] + snr[1] + snr[2] + snr[3]) / 4;
    // The expected text is formed from the figures computed here in the
    // definitions' own order; each must agree with the command's to the
    // last digit, so the check is on the values within a few ulps below.
    const std::vector<std::string> fields = [&] {
        std::vector<std::string> v;
        size_t start = 0;
        for (size_t c; (c = lines[1].find(',', start)) != std::string::npos; start = c + 1)
            v.push_back(lines[1].substr(start, c - start));
        v.push_back(lines[1].substr(start));
        return v;
    }();
    ASSERT_EQ(fields.size(), 13u) << lines[1];
    EXPECT_EQ(fields[0], planted);
    EXPECT_EQ(fields[1], "2");
    EXPECT_EQ(fields[2], "2");
    const double expected[] = {25,
                               1.2,
                               0.6,
                               noiseMean,
                               (6 * s - 2 * s) / noiseMean,
                               3 * s / noiseMean,
                               snrMean,
                               (snr[3] - snr[0]) / snrMean,
                               (snr[3] - snr[1]) / snrMean};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(std::stod(fields[3 + i]), expected[i], 1e-12 * std::fabs(expected[i]))
            << "field " << 3 + i;
    EXPECT_EQ(fields[12], "");
    EXPECT_EQ(lines[3], lines[1]);
    EXPECT_EQ(lines[2].rfind(options.files[1] + ",,,,,,,,,,,,cannot open", 0), 0u) << lines[2];

    const std::vector<std::string> map = SeriesFiles::Lines(FileContents(options.map));
    ASSERT_EQ(map.size(), 9u);
    EXPECT_EQ(map[0], "path,tile_x,tile_y,x,y,size,signal,noise,snr");
    EXPECT_EQ(map[1], planted + ",0,0,1,1,2,10," + F(noise[0]) + "," + F(10 / noise[0]));
    EXPECT_EQ(map[4].rfind(planted + ",1,1,3,3,2,40,", 0), 0u) << map[4];
    EXPECT_EQ(map[5], map[1]);
}

// JSON Lines: numbers as numbers, absent figures null, and a name that is
// not UTF-8 gets its bytes as --stats gives them.
TEST(UniformityCommand, JsonRecordOfAFlatFrame) {
    TempDir dir;
    const std::string flat = dir.writeLevels("\xff.raw", std::vector<uint16_t>(64 * kRows, 1000));
    UniformityCommand::Options options;
    options.files = {flat};
    options.format = ImageFacts::Format::kJson;
    std::FILE* out = std::tmpfile();
    std::string error;
    EXPECT_FALSE(UniformityCommand::Run(options, out, error));
    // 64 - 2 x 16 = 32 columns: no 64-pixel tile across; the default tile
    // is too large for so narrow a frame, which is its error.
    const std::string text = Drain(out);
    EXPECT_NE(text.find("\"error\": \"no whole 64 x 64 tile fits"), std::string::npos) << text;
    EXPECT_NE(text.find("\"path_bytes\": ["), std::string::npos) << text;

    options.tile = 16;
    out = std::tmpfile();
    EXPECT_TRUE(UniformityCommand::Run(options, out, error)) << error;
    const std::string record = Drain(out);
    EXPECT_NE(record.find("\"tiles_x\": 2, \"tiles_y\": 92, \"signal_mean\": 1000, "
                          "\"signal_global\": 0, \"signal_local\": 0, \"noise_mean\": 0, "
                          "\"noise_global\": null, \"noise_local\": null, \"snr_mean\": null"),
              std::string::npos)
        << record;
}

} // namespace
