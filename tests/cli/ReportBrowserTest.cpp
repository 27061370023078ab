#include "ReportCommand.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SeriesFiles.h"

namespace {

constexpr int kShotWidth = 1280;
constexpr int kShotHeight = 4000;

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool Capture(const std::string& command, std::string& out) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Rgb {
    int r, g, b;
};

// Pixels within a small distance of `colour`: a plot's line or dots in
// its own colour, whatever the browser's anti-aliasing does at the edges.
size_t Near(const std::string& rgb, Rgb colour) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const int dr = static_cast<unsigned char>(rgb[i]) - colour.r;
        const int dg = static_cast<unsigned char>(rgb[i + 1]) - colour.g;
        const int db = static_cast<unsigned char>(rgb[i + 2]) - colour.b;
        if (dr * dr + dg * dg + db * db < 20 * 20)
            ++n;
    }
    return n;
}

// The report of a photon transfer series as Debian's Chromium draws it,
// headless: the page is not blank, and each plot's own colour is on it in
// the quantity a drawn line or set of dots gives (a plot that failed to
// draw leaves its frame and labels only, in black and grey).
TEST(ReportBrowser, ChromiumDrawsThePlots) {
    std::string version;
    ASSERT_TRUE(Capture("chromium --version 2>/dev/null", version))
        << "Debian's chromium is needed (scripts/common.sh installs it)";
    TempDir dir;
    SimulatedSensor::Figures figures;
    figures.width = 128;
    figures.height = 1504;
    SimulatedSensor sensor(figures, 61);
    ReportCommand::Options options;
    options.files = SeriesFiles::Pairs(dir, sensor, 8, 16000);
    options.output = dir.file("report.html");
    options.defects.maxLevel = 4095;
    options.tile = 16;
    std::string error;
    ASSERT_EQ(ReportCommand::Run(options, nullptr, error), ReportCommand::Outcome::kDone) << error;

    const std::string shot = dir.file("shot.png");
    // Chromium's sandbox refuses to start as root; anyone else keeps it.
    const std::string sandbox = geteuid() == 0 ? " --no-sandbox" : "";
    std::string log;
    Capture("chromium --headless" + sandbox + " --disable-gpu --hide-scrollbars --user-data-dir=" +
                Quoted(dir.file("profile")) + " --window-size=" + std::to_string(kShotWidth) + "," +
                std::to_string(kShotHeight) + " --screenshot=" + Quoted(shot) + " " +
                Quoted("file://" + options.output) + " 2>&1",
            log);
    std::string rgb;
    ASSERT_TRUE(Capture("convert " + Quoted(shot) + " -depth 8 rgb:-", rgb)) << log;
    ASSERT_EQ(rgb.size(), size_t{3} * kShotWidth * kShotHeight) << log;

    const size_t white = Near(rgb, {255, 255, 255});
    const size_t all = rgb.size() / 3;
    EXPECT_LT(white, all * 98 / 100) << "the page is blank";
    EXPECT_GT(Near(rgb, {34, 34, 34}), 1000u) << "no text";
    // A 2-pixel line across a 550-pixel plot is some 500 pixels at the
    // exact colour, the rest blended; a dot of radius 3 about 20. The
    // plots' frames, ticks and labels are grey and black, never these. (The
    // frames' SD, in red, lies under the tile noise on a flat series.)
    const size_t blue = Near(rgb, {0x1f, 0x77, 0xb4});
    const size_t green = Near(rgb, {0x2c, 0xa0, 0x2c});
    const size_t orange = Near(rgb, {0xff, 0x7f, 0x0e});
    std::printf("blue %zu green %zu orange %zu of %zu pixels\n", blue, green, orange, all);
    EXPECT_GT(blue, 500u) << "the mean plot and the fit's dots";
    EXPECT_GT(green, 500u) << "the tile noise and the fitted line";
    EXPECT_GT(orange, 20u) << "the photon transfer's other pairs";
}

} // namespace
