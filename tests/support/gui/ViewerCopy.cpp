/*
 * Builds the picture expected when an RGB image is scaled with Fl_Image::copy. The whole image is
 * scaled first. Where the target is smaller in a direction, its last column or row is then
 * replaced with a scaled copy of the source's last column or row, and the corner with the source's
 * bottom-right pixel. CopyOfPart cuts the part into a packed buffer, wraps it in an Fl_RGB_Image
 * and scales that.
 */
#include "ViewerCopy.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <FL/Fl_Image.H>

namespace {

// The toolkit's copy of the w x h part of `img` from (x, y), scaled to W x H.
RgbPicture CopyOfPart(const Fl_Image& img, int x, int y, int w, int h, int W, int H) {
    const auto* src = reinterpret_cast<const uint8_t*>(img.data()[0]);
    const size_t stride =
        img.ld() ? static_cast<size_t>(img.ld()) : static_cast<size_t>(img.w()) * 3;
    // Rows are copied into a packed buffer, with the source's line size honoured, so the piece
    // image needs no line size of its own.
    std::vector<uint8_t> part(static_cast<size_t>(w) * h * 3);
    for (int r = 0; r < h; ++r)
        std::memcpy(&part[static_cast<size_t>(r) * w * 3],
                    src + stride * static_cast<size_t>(y + r) + static_cast<size_t>(x) * 3,
                    static_cast<size_t>(w) * 3);
    // piece reads part's bytes without owning them; part lives until this function returns.
    Fl_RGB_Image piece(part.data(), w, h, 3);
    std::unique_ptr<Fl_Image> scaled(piece.copy(W, H));
    return scaled ? RgbPicture::of(*scaled) : RgbPicture();
}

} // namespace

RgbPicture ViewerCopy(Fl_Image& img, int W, int H) {
    if (img.d() != 3 || img.count() < 1 || !img.data() || img.w() <= 0 || img.h() <= 0 || W <= 0 ||
        H <= 0)
        return RgbPicture();
    std::unique_ptr<Fl_Image> copy(img.copy(W, H));
    if (!copy)
        return RgbPicture();
    RgbPicture out = RgbPicture::of(*copy);
    // Freed as soon as its pixels have been copied into out.
    copy.reset();
    const int w = img.w(), h = img.h();
    // For a 100 x 80 image shown at 50 x 80, column 49 becomes the scaled source column 99; the
    // height is not smaller, so no row is replaced.
    if (W < w)
        out.paste(CopyOfPart(img, w - 1, 0, 1, h, 1, H), W - 1, 0);
    if (H < h) {
        out.paste(CopyOfPart(img, 0, h - 1, w, 1, W, 1), 0, H - 1);
        // When both directions shrink, the corner pixel comes from the source's bottom-right pixel
        // alone.
        if (W < w)
            out.paste(CopyOfPart(img, w - 1, h - 1, 1, 1, 1, 1), W - 1, H - 1);
    }
    return out;
}
