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

    // Called once on the calling thread while the other threads work on
    // their first bands, and before any band is handed over: buffers that
    // the callback fills are made there rather than before the work starts
    // (a 2000 x 1504 frame's 3 MB of classes cost about 3 ms in fresh
    // pages). False when memory runs out: the computation then fails as
    // above.
    using Prepare = std::function<bool()>;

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
    // Called on the thread that compared them as soon as the rows firstRow
    // .. endRow - 1 are done, with the side of each of their pixels
    // (CountingBand::Sides, rows of width values from firstRow); once for
    // each row in all, and calls may run at the same time on different
    // threads. Work done here runs on the cores the counts use, while the
    // rows are still in the cache; `sides` is valid during the call.
    using SidesDone = std::function<void(const uint8_t* sides, int32_t firstRow, int32_t endRow,
                                         BandMedians& medians)>;
    // Where each pixel's median lies against the levels that `fill` makes
    // its own level pick, on threads as Compute, and failing as it does;
    // the windows are counted (CountingBand) up to its kCountedUpTo, and
    // larger ones take the medians as Compute finds them. `prepare` may be
    // empty.
    static bool CompareBands(const uint16_t* levels, int32_t width, int32_t height, int32_t k,
                             int32_t threads, std::string& reason, const FillLimits& fill,
                             const SidesDone& done, const Prepare& prepare);

private:
    struct Request;
    // The work of both: medians kept in `medians` when it is not null, or
    // sides handed to `sidesDone`.
    static bool Run(const uint16_t* levels, int32_t width, int32_t height, int32_t k,
                    int32_t threads, const Request& request, std::string& reason);
};
