#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LevelConverter.h"
#include "ThresholdInfo.h"

// Loads one headerless RAW image (unsigned 16-bit little-endian pixels,
// row-major, top row first) and holds its pixels, level statistics and
// histogram. Nothing here throws: operations report by their bool result,
// and an out vector is left untouched by a call that fails its precondition.
class DentalRAWReader {
public:
    // Every RAW image has this many rows; nothing in the file states it.
    static constexpr int32_t kHeight = 1504;
    // One bin per level 0 .. 65534. Level 65535 has no bin.
    static constexpr int32_t kHistogramBins = 65535;

    // Empty reader with 65535 zero bins.
    DentalRAWReader();
    // Empty reader with no bins; then Load(path) when path is not null.
    explicit DentalRAWReader(const wchar_t* path);
    virtual ~DentalRAWReader();

    DentalRAWReader(const DentalRAWReader&) = delete;
    DentalRAWReader& operator=(const DentalRAWReader&) = delete;

    // Takes `pixels` as the image held, as if loaded from a file of those
    // levels (width, histogram, min, mid and max as Load sets them; no path,
    // no missing pixels), so that a frame made in memory, a corrected one,
    // is measured and rendered as a file is. False, with the reader and
    // `pixels` unchanged, when `pixels` is empty, holds more pixels than a
    // 32-bit int counts, or memory for the histogram runs out. On success
    // `pixels` is left empty.
    bool Adopt(std::vector<uint16_t>&& pixels);
    // Reads the file at `path`, replacing the image held. Returns false, with
    // the reader unchanged, when the file cannot be opened or read as a
    // regular file, when its pixel count does not fit a 32-bit int, or when
    // memory runs out. Otherwise returns the loaded flag: a file with no whole
    // pixel leaves the flag as it was. A file that ends before the size it had
    // at open loads with the missing pixels at level 0 (see MissingPixels).
    bool Load(const wchar_t* path);
    // The same for a name given as the system's bytes, which need not be
    // valid UTF-8.
    bool Load(const std::string& path);
    // Why the last Load (or Reload) failed, for the user: "cannot open: " or
    // "cannot read: " with the system's message, "not a regular file", "too large: ...",
    // "out of memory", "the name is not valid Unicode". Empty after a Load
    // that read its file, also one with no whole pixel (whose result can be
    // false, see Load).
    const std::string& LastFailure() const { return failure_; }
    // Unload(), then Load(path).
    bool Reload(const wchar_t* path);
    // Reloads the path of the last Load that returned true; with none (a
    // fresh reader, or after Unload) it fails and leaves the reader unloaded
    // with no bins.
    bool Reload();
    // Loaded flag false, pixels, stored path and histogram bins emptied;
    // statistics and width keep their last values.
    void Unload();

    // False with `out` untouched unless loaded (or when memory for the copy
    // runs out); else a copy of the pixel store.
    bool GetPixels(std::vector<uint16_t>& out) const;
    // The pixel store itself, without a copy: empty unless loaded, and valid
    // until the next Load, Reload or Unload.
    const std::vector<uint16_t>& Pixels() const { return pixels_; }
    // False with `out` untouched unless loaded (or when memory for the copy
    // runs out); else a copy of all bins.
    bool GetHistogram(std::vector<int32_t>& out) const;

    // The level of the pixel at (column, row), both 0-based from the top-left
    // corner. False, `level` untouched, unless loaded and inside the image.
    bool LevelAt(int32_t column, int32_t row, uint16_t& level) const;

    // width = pixel count / height when the store is not empty.
    void UpdateWidth();
    // Empties the histogram, then appends 65535 zero bins.
    void ResetHistogram();

    int32_t PixelCount() const;
    int32_t HistogramSize() const;
    uint16_t MinLevel() const { return minLevel_; }
    uint16_t MaxLevel() const { return maxLevel_; }
    // (min + max) / 2: the midpoint of the level range, not the median.
    uint16_t MedLevel() const { return medLevel_; }
    int32_t Width() const { return width_; }
    // The pixels the last Load that read its file counted as level 0 because
    // the file ended before the size it had at open (it shrank while read,
    // or a system file states more than it holds); a pixel cut short counts.
    // 0 for a file read whole. A failed Load leaves it as it was.
    int32_t MissingPixels() const { return missingPixels_; }
    int32_t Height() const { return height_; }

    // Attaches a converter for the modes other than 0 and 1 of
    // Get8bitImage; null detaches. Not owned.
    void SetConverter(LevelConverter* converter);

    // 8-bit grey, 0 .. MaxLevel mapped onto 0 .. 255. Mode 0 and 1 give the
    // same values; any other mode hands the work to the converter (true with
    // an empty `out` when none is attached). False, `out` untouched, unless
    // loaded, and also when memory for `out` runs out.
    bool Get8bitImage(std::vector<uint8_t>& out, int32_t mode);
    // 8-bit grey through the window [info.min, info.max]: black below it,
    // white above it, 256 * p / max inside. False, `out` untouched, when
    // info.time is 0 (or when memory for `out` runs out).
    bool GetThresholded8bit(const ThresholdInfo& info, std::vector<uint8_t>& out) const;
    // 16-bit output through the window stretched onto the full range: 0 below
    // info.min, 65535 above info.max, (p - min) * (65535 / wide) truncated
    // inside (at most 65535); with wide 0, info.min gives 0 and the levels
    // above it inside the window 65535. False, `out` untouched, when
    // info.time is 0 (or when memory for `out` runs out).
    bool GetThresholded16bit(const ThresholdInfo& info, std::vector<uint16_t>& out) const;

    // Detects the threshold window around the dominant histogram peak above
    // the darkest tenth of the level range, writing `info` in place. False
    // with `info` untouched when there are no bins; false with only
    // `info.time` written when no usable peak exists.
    bool DetectThreshold(ThresholdInfo& info) const;

private:
    // Keeps `reason` as LastFailure() and returns false.
    bool Fail(const char* reason) noexcept;
    bool Fail(const std::string& reason) noexcept;

    bool loaded_ = false;
    std::vector<uint16_t> pixels_;
    std::vector<int32_t> histogram_;
    uint16_t minLevel_ = 0;
    uint16_t maxLevel_ = 0;
    uint16_t medLevel_ = 0;
    std::string path_;
    std::string failure_;
    int32_t height_ = kHeight;
    int32_t width_ = 0;
    int32_t missingPixels_ = 0;
    LevelConverter* converter_ = nullptr;
};
