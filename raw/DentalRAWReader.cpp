#include "DentalRAWReader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include "CoreShare.h"
#include "FreshMemory.h"
#include "RenderKernels.h"
#include "TextConversion.h"

namespace {

using render_kernels::Render;
using render_kernels::Window;
using render_kernels::WindowToLevel;

// One read(2) request: large enough that the system-call cost vanishes, small
// enough that the block's pixels are still in cache when they are counted.
constexpr size_t kReadBlockBytes = size_t{1} << 20;

// A flat region repeats one level pixel after pixel; with a single table each
// increment would wait for the store of the one before it to the same bin.
constexpr size_t kSubTables = 4;
// The sub-tables count every level, 65535 included: that level has no bin in
// the histogram but still counts for the minimum and maximum.
constexpr size_t kAllLevels = 65536;

constexpr uint16_t kTopLevel = 65535;

class FileDescriptor {
    int fd_;

public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
};

// The store holds levels in host order; the file is little-endian.
void FromLittleEndian(uint16_t* levels, size_t n) {
    if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
        for (size_t i = 0; i < n; ++i)
            levels[i] = static_cast<uint16_t>((levels[i] >> 8) | (levels[i] << 8));
    } else {
        (void)levels;
        (void)n;
    }
}

// Counts levels into kSubTables tables of `stride` bins each, bin v for the
// level low + v.
void CountLevels(const uint16_t* levels, size_t n, uint32_t* tables, size_t stride = kAllLevels,
                 uint16_t low = 0) {
    uint32_t* t0 = tables;
    uint32_t* t1 = t0 + stride;
    uint32_t* t2 = t0 + 2 * stride;
    uint32_t* t3 = t0 + 3 * stride;
    size_t i = 0;
    for (; i + kSubTables <= n; i += kSubTables) {
        ++t0[levels[i] - low];
        ++t1[levels[i + 1] - low];
        ++t2[levels[i + 2] - low];
        ++t3[levels[i + 3] - low];
    }
    for (; i < n; ++i)
        ++t0[levels[i] - low];
}

// Reads the first 2 * pixels.size() bytes of the file straight into the
// zeroed store and counts each block while it is still in cache. An early end
// (the file shrank after its size was taken) leaves the rest of the store at
// 0 (a pixel cut short keeps the low byte that arrived), and those zeros are
// counted too. Returns the errno of a read that failed, else 0, with
// `wholePixels` the pixels that arrived whole.
int ReadAndCount(int fd, std::vector<uint16_t>& pixels, uint32_t* tables, size_t& wholePixels) {
    char* bytes = reinterpret_cast<char*>(pixels.data());
    const size_t want = pixels.size() * 2;
    size_t got = 0;
    size_t counted = 0;
    while (got < want) {
        size_t request = want - got < kReadBlockBytes ? want - got : kReadBlockBytes;
        ssize_t r = read(fd, bytes + got, request);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return errno;
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
        size_t whole = got / 2;
        FromLittleEndian(pixels.data() + counted, whole - counted);
        CountLevels(pixels.data() + counted, whole - counted, tables);
        counted = whole;
    }
    FromLittleEndian(pixels.data() + counted, pixels.size() - counted);
    CountLevels(pixels.data() + counted, pixels.size() - counted, tables);
    wholePixels = counted;
    return 0;
}

#ifndef _WIN32
// A file of this many bytes or more is read in shares, one a core, each read
// with pread(2) and counted on its own core while it is in that core's
// cache: 6 MB took 9 ms on one core, most of it the copy from the page cache
// and the count. No share is smaller than kShareBytes.
constexpr size_t kSharedReadFrom = size_t{4} << 20;
constexpr size_t kShareBytes = size_t{1} << 20;

// The levels of one share, in bins that span the share's own levels only:
// a 12-bit share needs 4096 bins, not 65536 (whose zeroing and first
// touches cost more than the count itself).
struct ShareCount {
    uint16_t low = 0;
    std::vector<uint32_t> bins; // bins[v] counts the level low + v
};

// Throws std::bad_alloc.
void CountShare(const uint16_t* levels, size_t n, ShareCount& out) {
    if (n == 0)
        return;
    uint16_t low = levels[0], high = levels[0];
    for (size_t i = 0; i < n; ++i) {
        low = std::min(low, levels[i]);
        high = std::max(high, levels[i]);
    }
    const size_t range = size_t{high} - low + 1;
    std::vector<uint32_t> tables(kSubTables * range);
    CountLevels(levels, n, tables.data(), range, low);
    for (size_t t = 1; t < kSubTables; ++t)
        for (size_t v = 0; v < range; ++v)
            tables[v] += tables[t * range + v];
    tables.resize(range);
    out.low = low;
    out.bins.swap(tables);
}

// Reads `bytes` bytes at `offset` into `to`: the errno of a failed read, else
// 0 with `got` the bytes that came (fewer where the file ends early).
int ReadAt(int fd, char* to, size_t bytes, off_t offset, size_t& got) {
    got = 0;
    while (got < bytes) {
        const ssize_t r = pread(fd, to + got, bytes - got, offset + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return errno;
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return 0;
}

// Reads the whole store in 1 + helpers shares, on as many threads, and
// counts its levels into `histogram` (every level but 65535, whose pixels
// go to `topCount`). The errno of a failed read, else 0, or -1 when a share
// came short: the file shrank while it was read, and the reader's own rule
// for a short file (ReadAndCount) decides what is kept. Throws
// std::bad_alloc after every thread is done.
int ReadInShares(int fd, std::vector<uint16_t>& pixels, int32_t helpers,
                 std::vector<int32_t>& histogram, uint32_t& topCount) {
    const size_t shares = static_cast<size_t>(helpers) + 1;
    const size_t n = pixels.size();
    std::vector<ShareCount> counts(shares);
    std::vector<int> errors(shares, 0);
    std::atomic<bool> cameShort{false};
    std::atomic<bool> noMemory{false};
    char* bytes = reinterpret_cast<char*>(pixels.data());
    auto work = [&](size_t s) {
        const size_t first = n * s / shares;
        const size_t size = n * (s + 1) / shares - first;
        size_t got = 0;
        errors[s] = ReadAt(fd, bytes + 2 * first, 2 * size, static_cast<off_t>(2 * first), got);
        if (errors[s] != 0)
            return;
        if (got < 2 * size) {
            cameShort = true;
            return;
        }
        FromLittleEndian(pixels.data() + first, size);
        try {
            CountShare(pixels.data() + first, size, counts[s]);
        } catch (const std::bad_alloc&) {
            noMemory = true;
        }
    };
    std::vector<std::thread> threads;
    try {
        threads.reserve(shares - 1);
        for (size_t s = 1; s < shares; ++s)
            threads.emplace_back(work, s);
    } catch (const std::system_error&) {
        // The shares of threads that did not start are read below.
    } catch (const std::bad_alloc&) {
    }
    // The histogram's fresh pages are touched while the helpers read.
    try {
        std::vector<int32_t>(DentalRAWReader::kHistogramBins).swap(histogram);
    } catch (const std::bad_alloc&) {
        noMemory = true;
    }
    work(0);
    for (size_t s = threads.size() + 1; s < shares; ++s)
        work(s);
    for (std::thread& t : threads)
        t.join();
    if (noMemory)
        throw std::bad_alloc();
    for (int error : errors)
        if (error != 0)
            return error;
    if (cameShort)
        return -1;
    topCount = 0;
    for (const ShareCount& c : counts) {
        for (size_t v = 0; v < c.bins.size(); ++v) {
            const size_t level = c.low + v;
            if (level == kTopLevel)
                topCount += c.bins[v];
            else
                histogram[level] += static_cast<int32_t>(c.bins[v]);
        }
    }
    return 0;
}
#endif

uint32_t SumOfTables(const uint32_t* tables, size_t level) {
    uint32_t sum = 0;
    for (size_t t = 0; t < kSubTables; ++t)
        sum += tables[t * kAllLevels + level];
    return sum;
}

// The bins are searched eight at a time: a 12-bit image leaves some 61000
// empty bins above its maximum.
size_t FirstUsed(const std::vector<int32_t>& bins) {
    size_t level = 0;
    while (level + 8 <= bins.size() &&
           (bins[level] | bins[level + 1] | bins[level + 2] | bins[level + 3] | bins[level + 4] |
            bins[level + 5] | bins[level + 6] | bins[level + 7]) == 0)
        level += 8;
    while (bins[level] == 0)
        ++level;
    return level;
}

size_t LastUsed(const std::vector<int32_t>& bins) {
    size_t end = bins.size();
    while (end >= 8 && (bins[end - 1] | bins[end - 2] | bins[end - 3] | bins[end - 4] |
                        bins[end - 5] | bins[end - 6] | bins[end - 7] | bins[end - 8]) == 0)
        end -= 8;
    while (bins[end - 1] == 0)
        --end;
    return end - 1;
}

// Grows or shrinks `out` to n values whose old contents are all about to be
// overwritten. A vector that must grow gets a fresh block, so that nothing old
// is copied and a failed allocation leaves `out` as it was.
template <class T> void SizeForOverwrite(std::vector<T>& out, size_t n) {
    if (out.capacity() < n) {
        std::vector<T> fresh(n);
        out.swap(fresh);
    } else {
        out.resize(n);
    }
}

} // namespace

DentalRAWReader::DentalRAWReader() {
    ResetHistogram();
}

// Keeping the reason must not itself fail: a reason that does not fit in
// memory is left empty.
bool DentalRAWReader::Fail(const char* reason) noexcept {
    try {
        failure_ = reason;
    } catch (const std::bad_alloc&) {
        failure_.clear();
    }
    return false;
}

bool DentalRAWReader::Fail(const std::string& reason) noexcept {
    return Fail(reason.c_str());
}

DentalRAWReader::DentalRAWReader(const wchar_t* path) {
    if (path)
        Load(path);
}

DentalRAWReader::~DentalRAWReader() {
    if (loaded_)
        Unload();
}

// Everything is built in local vectors and swapped in only at the end, so any
// failure before that point (no such file, not a regular file, a size whose
// pixel count does not fit PixelCount, no memory) leaves the reader exactly as
// it was. O_NONBLOCK keeps the open of a FIFO without a writer from waiting;
// fstat then turns it, a directory or a device away.
bool DentalRAWReader::Load(const wchar_t* path) {
    const char* narrow = ToMultiByte(path);
    if (!narrow)
        return Fail(path ? "the name is not valid Unicode" : "no file name");
    try {
        return Load(std::string(narrow));
    } catch (const std::bad_alloc&) {
        return Fail("out of memory");
    }
}

bool DentalRAWReader::Load(const std::string& path) {
    try {
        std::string file(path);
#ifdef _WIN32
        // Windows takes names as UTF-16 through its wide calls, and without
        // O_BINARY its C library would turn CR LF pairs of pixel bytes into LF.
        const wchar_t* wide = ToWideChar(file.c_str());
        if (!wide)
            return Fail("cannot open: the name is not valid UTF-8");
        FileDescriptor fd(_wopen(wide, _O_RDONLY | _O_BINARY | _O_NOINHERIT));
#else
        FileDescriptor fd(open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
#endif
        if (fd.get() < 0)
            return Fail("cannot open: " + std::generic_category().message(errno));
        struct stat info;
        if (fstat(fd.get(), &info) != 0)
            return Fail("cannot open: " + std::generic_category().message(errno));
        if (!S_ISREG(info.st_mode) || info.st_size < 0)
            return Fail("not a regular file");
        // 4 GiB of file is 2^31 pixels, one more than PixelCount can report.
        const uint64_t count = static_cast<uint64_t>(info.st_size) / 2;
        if (count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            return Fail("too large: more than 2147483647 pixels");
        // A fresh store even when the one held has the same size: a read that
        // fails must leave the image held intact.
        std::vector<uint16_t> pixels;
        FreshMemory::Resize(pixels, static_cast<size_t>(count));
        std::vector<int32_t> histogram;
        uint32_t topCount = 0;
        size_t wholePixels = 0;
        int error = -1;
#ifndef _WIN32
        if (count * 2 >= kSharedReadFrom) {
            const CoreShare cores(static_cast<int32_t>(count * 2 / kShareBytes) - 1);
            if (cores.Extra() > 0) {
                error = ReadInShares(fd.get(), pixels, cores.Extra(), histogram, topCount);
                wholePixels = static_cast<size_t>(count);
                if (error == -1) {
                    std::fill(pixels.begin(), pixels.end(), uint16_t{0});
                    if (lseek(fd.get(), 0, SEEK_SET) != 0)
                        return Fail("cannot read: " + std::generic_category().message(errno));
                }
            }
        }
#endif
        if (error == -1) {
            std::vector<uint32_t> tables(kSubTables * kAllLevels);
            histogram.assign(kHistogramBins, 0);
            error = ReadAndCount(fd.get(), pixels, tables.data(), wholePixels);
            // No bin can exceed the pixel count, which fits int32_t.
            for (size_t level = 0; level < kTopLevel; ++level)
                histogram[level] = static_cast<int32_t>(SumOfTables(tables.data(), level));
            topCount = SumOfTables(tables.data(), kTopLevel);
        }
        if (error != 0)
            return Fail("cannot read: " + std::generic_category().message(error));
        uint16_t lowest = 0;
        uint16_t highest = 0;
        if (count > 0) {
            lowest = topCount != 0 && count == topCount
                         ? kTopLevel
                         : static_cast<uint16_t>(FirstUsed(histogram));
            highest = topCount != 0 ? kTopLevel : static_cast<uint16_t>(LastUsed(histogram));
        }

        pixels_.swap(pixels);
        histogram_.swap(histogram);
        minLevel_ = lowest;
        maxLevel_ = highest;
        medLevel_ = static_cast<uint16_t>((int32_t{lowest} + int32_t{highest}) / 2);
        missingPixels_ = static_cast<int32_t>(count - wholePixels);
        UpdateWidth();
        if (!pixels_.empty())
            loaded_ = true;
        if (loaded_)
            path_.swap(file);
        failure_.clear();
        return loaded_;
    } catch (const std::bad_alloc&) {
        return Fail("out of memory");
    }
}

bool DentalRAWReader::Adopt(std::vector<uint16_t>&& pixels) {
    if (pixels.empty() || pixels.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    try {
        std::vector<uint32_t> tables(kSubTables * kAllLevels);
        std::vector<int32_t> histogram(kHistogramBins);
        CountLevels(pixels.data(), pixels.size(), tables.data());
        for (size_t level = 0; level < kTopLevel; ++level)
            histogram[level] = static_cast<int32_t>(SumOfTables(tables.data(), level));
        const uint32_t topCount = SumOfTables(tables.data(), kTopLevel);
        const uint16_t lowest =
            topCount == pixels.size() ? kTopLevel : static_cast<uint16_t>(FirstUsed(histogram));
        const uint16_t highest =
            topCount != 0 ? kTopLevel : static_cast<uint16_t>(LastUsed(histogram));
        std::string().swap(path_);
        pixels_.swap(pixels);
        std::vector<uint16_t>().swap(pixels);
        histogram_.swap(histogram);
        minLevel_ = lowest;
        maxLevel_ = highest;
        medLevel_ = static_cast<uint16_t>((int32_t{lowest} + int32_t{highest}) / 2);
        missingPixels_ = 0;
        UpdateWidth();
        loaded_ = true;
        failure_.clear();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool DentalRAWReader::Reload(const wchar_t* path) {
    Unload();
    return Load(path);
}

bool DentalRAWReader::Reload() {
    std::string copy;
    copy.swap(path_);
    Unload();
    return Load(copy);
}

void DentalRAWReader::Unload() {
    loaded_ = false;
    std::vector<uint16_t>().swap(pixels_);
    std::vector<int32_t>().swap(histogram_);
    std::string().swap(path_);
}

bool DentalRAWReader::GetPixels(std::vector<uint16_t>& out) const {
    if (!loaded_)
        return false;
    try {
        SizeForOverwrite(out, pixels_.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::copy(pixels_.begin(), pixels_.end(), out.begin());
    return true;
}

bool DentalRAWReader::LevelAt(int32_t column, int32_t row, uint16_t& level) const {
    if (!loaded_ || column < 0 || row < 0 || column >= width_ || row >= height_)
        return false;
    // The store can hold a few pixels past the last whole row (a count that is
    // no multiple of the height); the index is checked against it as well.
    const size_t index = static_cast<size_t>(row) * static_cast<size_t>(width_) + column;
    if (index >= pixels_.size())
        return false;
    level = pixels_[index];
    return true;
}

bool DentalRAWReader::GetHistogram(std::vector<int32_t>& out) const {
    if (!loaded_)
        return false;
    try {
        SizeForOverwrite(out, histogram_.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::copy(histogram_.begin(), histogram_.end(), out.begin());
    return true;
}

void DentalRAWReader::UpdateWidth() {
    if (!pixels_.empty())
        width_ = PixelCount() / height_;
}

void DentalRAWReader::ResetHistogram() {
    histogram_.clear();
    histogram_.resize(kHistogramBins);
}

int32_t DentalRAWReader::PixelCount() const {
    return static_cast<int32_t>(pixels_.size());
}

int32_t DentalRAWReader::HistogramSize() const {
    return static_cast<int32_t>(histogram_.size());
}

void DentalRAWReader::SetConverter(LevelConverter* converter) {
    converter_ = converter;
}

// Mode 1 stretches to 0 .. 65536 with 65536 / MaxLevel and then takes 1/256 of
// that. Both factors differ from mode 0's 256 / MaxLevel by powers of two, so
// (p * s1) * k equals p * (s1 * k) exactly and one loop serves both modes.
// MaxLevel 0 would make the scale infinite and level 0 a NaN; the store then
// holds only level 0, which gives 0.
bool DentalRAWReader::Get8bitImage(std::vector<uint8_t>& out, int32_t mode) {
    if (!loaded_)
        return false;
    if (mode != 0 && mode != 1) {
        out.clear();
        return converter_ ? converter_->Convert(pixels_, out) : true;
    }
    try {
        SizeForOverwrite(out, pixels_.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t n = pixels_.size();
    if (maxLevel_ == 0) {
        for (size_t i = 0; i < n; ++i)
            out[i] = pixels_[i] ? 255 : 0;
        return true;
    }
    float scale;
    if (mode == 0) {
        scale = 256.0f / static_cast<float>(maxLevel_);
    } else {
        const float stretch = 65536.0f / static_cast<float>(maxLevel_);
        const float k = 1.0f / 256.0f;
        scale = stretch * k;
    }
    Render<false>(pixels_.data(), n, Window::Full(), scale, out.data());
    return true;
}

// With max 0 the scale 256 / max is infinite: every level above 0 is white
// and level 0 is black, where the literal product would be 0 * inf, a NaN.
bool DentalRAWReader::GetThresholded8bit(const ThresholdInfo& info,
                                         std::vector<uint8_t>& out) const {
    if (info.time == 0)
        return false;
    try {
        SizeForOverwrite(out, pixels_.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t n = pixels_.size();
    if (info.max == 0) {
        for (size_t i = 0; i < n; ++i)
            out[i] = pixels_[i] ? 255 : 0;
        return true;
    }
    const float scale = 256.0f / static_cast<float>(info.max);
    Render<true>(pixels_.data(), n, Window::Of(info.min, info.max), scale, out.data());
    return true;
}

// Stretches the window onto the full 16-bit range: 0 below min, 65535 above
// max, and (p - min) * (65535 / wide) truncated inside, capped at 65535. The
// scale is rounded to single precision, so the top of the window can come out
// one short: wide 11 gives 65535 / 11 = 5957.727 (rounded down), and 11 times
// that is 65534.996, which truncates to 65534. With wide 0 the scale is infinite; the window's own
// lowest level then gives 0 and every level above it inside the window 65535, the limit of the
// formula without its 0 * inf.
bool DentalRAWReader::GetThresholded16bit(const ThresholdInfo& info,
                                          std::vector<uint16_t>& out) const {
    if (info.time == 0)
        return false;
    try {
        SizeForOverwrite(out, pixels_.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t n = pixels_.size();
    if (info.wide == 0) {
        for (size_t i = 0; i < n; ++i) {
            uint16_t p = pixels_[i];
            out[i] = p > info.max ? 65535 : (p <= info.min ? 0 : 65535);
        }
        return true;
    }
    const float scale = 65535.0f / static_cast<float>(info.wide);
    WindowToLevel(pixels_.data(), n, info.min, info.max, scale, out.data());
    return true;
}

// The peak search takes the largest count first and then its lowest level:
// the same level as a scan that keeps a strictly greater count, in two loops
// the compiler can vectorise.
bool DentalRAWReader::DetectThreshold(ThresholdInfo& info) const {
    if (histogram_.empty())
        return false;
    info.time = static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr)));

    const int32_t start = maxLevel_ / 10;
    const int32_t threshold = start;
    const int32_t* bins = histogram_.data();
    const int32_t last = static_cast<int32_t>(histogram_.size()) - 1;

    int32_t best = 0;
    for (int32_t level = start; level < maxLevel_; ++level)
        best = bins[level] > best ? bins[level] : best;
    int32_t peak = 0;
    if (best > 0) {
        peak = start;
        while (bins[peak] != best)
            ++peak;
    }
    if (peak <= 1)
        return false;
    info.peak = static_cast<uint16_t>(peak);

    int32_t lower = peak;
    for (;;) {
        --lower;
        int32_t c = bins[lower];
        if (c <= threshold || lower == start || lower == 0)
            break;
        if (static_cast<uint32_t>(c) > info.peakcount)
            info.peakcount = static_cast<uint32_t>(c);
    }
    int32_t upper = peak;
    for (;;) {
        ++upper;
        if (upper > last)
            break;
        int32_t c = bins[upper];
        if (c <= threshold || upper == last)
            break;
        if (static_cast<uint32_t>(c) > info.peakcount)
            info.peakcount = static_cast<uint32_t>(c);
    }
    info.min = static_cast<uint16_t>(lower);
    info.max = static_cast<uint16_t>(upper);
    info.wide = static_cast<uint16_t>(upper - lower);
    return true;
}
