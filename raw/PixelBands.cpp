/*
 * Splits n pixels into contiguous bands and runs one piece of work per band at once. The caller
 * sizes the bands with For, the work finds its range with First(k) and First(k + 1), and Run
 * starts the threads.
 */
#include "PixelBands.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

unsigned PixelBands::For(size_t n, unsigned threads) {
    const size_t most = n / kLeastBand;
    return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(threads, most)));
}

size_t PixelBands::First(size_t n, unsigned bands, unsigned k) {
    if (k >= bands)
        return n;
    // n * k in 128 bits: 2^40 pixels in 8 bands would overflow 64.
    __extension__ typedef unsigned __int128 Wide;
    // Uses the 128-bit integer extension of GCC and Clang.
    return static_cast<size_t>(static_cast<Wide>(n) * k / bands);
}

void PixelBands::Run(unsigned bands, const std::function<void(unsigned)>& work) {
    if (bands == 0)
        return;
    std::vector<std::thread> helpers;
    // `started` counts band 0 plus each helper launched; the bands from `started` up were refused
    // a thread.
    unsigned started = 1;
    try {
        helpers.reserve(bands - 1);
        for (; started < bands; ++started)
            helpers.emplace_back(work, started);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    // Band 0 runs here, and any bands refused a thread run after it in order, before every helper
    // is joined.
    work(0);
    for (unsigned k = started; k < bands; ++k)
        work(k);
    for (std::thread& helper : helpers)
        helper.join();
}
