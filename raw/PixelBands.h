#pragma once

#include <cstddef>
#include <functional>

// A per-pixel loop cut into bands of consecutive pixels that run at once,
// one thread each, for the window's renders of a whole frame. Each band's
// work writes only its own pixels (and its own scratch), so the split
// changes where the work is done, never a result.
class PixelBands {
public:
    // Fewer pixels than this are not worth a thread of their own: starting
    // one costs some 30 us, the time a band of 130000 pixels takes to paint.
    static constexpr size_t kLeastBand = size_t{1} << 17;

    // The bands for n pixels on `threads` threads: min(threads, n /
    // kLeastBand), at least 1 (a 2000 x 1504 frame on 4 threads: 4; a
    // 300 x 300 one: 1).
    static unsigned For(size_t n, unsigned threads);
    // The first pixel of band k of `bands` over n pixels, n * k / bands
    // rounded down; First(n, bands, bands) is n. 10 pixels in 3 bands:
    // 0, 3, 6, 10.
    static size_t First(size_t n, unsigned bands, unsigned k);
    // work(k) for every k below `bands`: band 0 on the calling thread, the
    // others on threads of their own, all done when this returns. A thread
    // the system refuses leaves its band to the caller. `work` must not
    // throw.
    static void Run(unsigned bands, const std::function<void(unsigned)>& work);
};
