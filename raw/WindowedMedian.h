#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CountingBand.h"

// The median of the k x k window centred on every pixel, the window clipped
// to the image: near a border only the pixels that exist count. Of an even
// count the upper middle is taken, the smallest level whose cumulative count
// exceeds n / 2 (of 10 and 20 it is 20).
class WindowedMedian {
public:
    static constexpr int32_t kMinWindow = 3;
    // Every bin of the window's histogram counts at most 255 * 255 = 65025
    // pixels, which a 16-bit counter holds.
    static constexpr int32_t kMaxWindow = 255;

    // The medians run code built for AVX2 where the processor has it (not
    // in Windows programs), else plain x86-64 code; both give the same
    // medians. With true, every computation takes the plain code, so that
    // tests prove it on any machine; the program never calls it. Not to be
    // called while medians are computed.
    static void UsePlainCodeOnly(bool plain);

    // True for an odd k from kMinWindow to kMaxWindow.
    static bool ValidWindow(int32_t k);

    // Writes the medians of the width x height levels at `levels` (row-major,
    // top row first) to `medians`, in the same layout. The work runs on up to
    // `threads` threads, the calling one included, and never on more than
    // the processors the process may use minus those that other Computes of
    // the moment hold (so maps run side by side on a batch's threads do not
    // crowd the machine); the medians do not depend on the count. A thread
    // that cannot start leaves its work to the others. False, `medians`
    // untouched and `reason` set, when k is not valid, when width, height or
    // threads is below 1, or when memory runs out ("out of memory").
    static bool Compute(const uint16_t* levels, int32_t width, int32_t height, int32_t k,
                        int32_t threads, std::vector<uint16_t>& medians, std::string& reason);

    // Called on the thread that computed them as soon as the rows firstRow ..
    // endRow - 1 are final, with `medians` at the first of them (rows of
    // width values, laid out as above); once for each row in all, and calls
    // may run at the same time on different threads. Work done here on those
    // rows runs on the cores the medians use, while the rows are still in
    // the cache.
    using BandDone = std::function<void(const uint16_t* medians, int32_t firstRow, int32_t endRow)>;
    // Called once on the calling thread while the other threads compute their
    // first bands, and before any `done`: buffers that `done` fills are made
    // there rather than before the medians start (a 2000 x 1504 frame's 3 MB
    // of classes cost about 3 ms in fresh pages). False when memory runs
    // out: the computation then fails as above.
    using Prepare = std::function<bool()>;
    // As Compute, but the medians are not kept: each band's reach `done`
    // alone, in memory of the thread that computed them, valid during the
    // call. A user of a few medians saves the frame of them (6 MB of fresh
    // pages for 2000 x 1504) and its copy. `prepare` may be empty.
    static bool ComputeBands(const uint16_t* levels, int32_t width, int32_t height, int32_t k,
                             int32_t threads, std::string& reason, const BandDone& done,
                             const Prepare& prepare);

    // The medians of a band's pixels, for a caller of CompareBands that
    // wants some of them: each is found on its own from the window's counts,
    // until so many are asked for that finding the band's every median at
    // once costs less.
    class BandMedians {
    public:
        // The median of the window of (x, y), a pixel of the band's rows.
        // Throws std::bad_alloc.
        uint16_t At(int32_t x, int32_t y);

    private:
        friend class WindowedMedian;
        CountingBand* counted_ = nullptr;
        const uint16_t* levels_ = nullptr;
        int32_t width_ = 0;
        int32_t height_ = 0;
        int32_t k_ = 0;
        int32_t firstRow_ = 0;
        int32_t endRow_ = 0;
        uint32_t asked_ = 0;
        const uint16_t* medians_ = nullptr; // of the band's rows, once there
        std::vector<uint16_t> all_;
    };

    // Fills `limits` (CountingBand::Limits) for every level 0 .. top; called
    // on the thread of a band whose pixels reach a level the tables do not
    // hold yet, perhaps on several threads at once. Throws std::bad_alloc.
    using FillLimits = std::function<void(uint32_t top, CountingBand::Limits& limits)>;
    // Called as BandDone, with the side of each of the band's pixels
    // (CountingBand::Sides) in place of its median.
    using SidesDone = std::function<void(const uint8_t* sides, int32_t firstRow, int32_t endRow,
                                         BandMedians& medians)>;
    // Where each pixel's median lies against the levels that `fill` makes
    // its own level pick, as ComputeBands gives the medians, and failing as
    // it does; the windows are counted (CountingBand) up to its
    // kCountedUpTo, and larger ones take the medians as Compute finds them.
    static bool CompareBands(const uint16_t* levels, int32_t width, int32_t height, int32_t k,
                             int32_t threads, std::string& reason, const FillLimits& fill,
                             const SidesDone& done, const Prepare& prepare);

private:
    struct Request;
    // The work of all three: medians kept in `medians` when it is not null,
    // handed to `done`, or sides handed to `sidesDone`.
    static bool Run(const uint16_t* levels, int32_t width, int32_t height, int32_t k,
                    int32_t threads, const Request& request, std::string& reason);
};
