// The load flow of the window timed the same way on Linux and on Windows
// (under Wine), beside a floor measured in the same run: "Load RAW" of a
// synthetic radiograph up to the picture drawn, against one plain read of
// the same file. Google Benchmark has no Windows build here, so this program
// keeps to the standard library and the toolkit.
//
//   load_flow_timer [RUNS]      needs a display; prints one line per size
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include "DialogMain.h"
#include "SyntheticRadiograph.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Handles what is pending and draws what is damaged, without waiting.
void DrawNow() {
    Fl::flush();
    while (Fl::ready())
        Fl::check();
    Fl::flush();
}

// One read of the whole file into a new buffer.
double TimedRead(const std::filesystem::path& path) {
    const auto start = Clock::now();
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(static_cast<size_t>(std::filesystem::file_size(path)));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const double ms = MsSince(start);
    return in ? ms : -1.0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    for (const int width : {2000, 8000}) {
        const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                           ("load_flow_timer_" + std::to_string(width) + ".raw");
        SyntheticRadiographOptions options;
        options.width = width;
        if (!SyntheticRadiograph(options).Write(path.u8string())) {
            std::fprintf(stderr, "load_flow_timer: cannot write %s\n", path.u8string().c_str());
            return 1;
        }
        std::vector<double> whole;
        std::vector<double> floor;
        for (int run = 0; run < runs; ++run) {
            floor.push_back(TimedRead(path));
            // A fresh window each time, as for a user's first file.
            auto dialog = std::make_unique<DialogMain>(1, argv);
            DrawNow();
            const auto start = Clock::now();
            dialog->LoadChosen(path.u8string());
            DrawNow();
            whole.push_back(MsSince(start));
            Fl_Double_Window* window = dialog->Window();
            dialog.reset();
            delete window;
        }
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        std::printf("load flow %d x 1504: %.1f ms, plain read %.1f ms (medians of %d)\n", width,
                    Median(whole), Median(floor), runs);
    }
    return 0;
}
