/*
 * A packed RGB pixel buffer for tests. Pictures come from an FLTK image, a PPM file, raw bytes or
 * a fill colour; they are changed with set, fill and paste, cut down with crop and written out as
 * PPM. Channel k of pixel (x, y) is byte (y*w + x)*3 + k, so (2, 1) in a 4-wide picture starts at
 * byte 18. Constructors given a bad size leave the picture empty, 0 x 0 with no bytes. fill, paste
 * and crop clip to the picture, while at and set expect coordinates inside it.
 */
#include "RgbPicture.h"

#include <algorithm>
#include <fstream>

#include <FL/Fl_Image.H>

bool operator==(const Rgb& a, const Rgb& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

bool operator!=(const Rgb& a, const Rgb& b) {
    return !(a == b);
}

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << '(' << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ')';
}

RgbPicture::RgbPicture(int w, int h, Rgb fill) {
    // A zero or negative size leaves the default empty picture.
    if (w <= 0 || h <= 0)
        return;
    w_ = w;
    h_ = h;
    px_.resize(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < px_.size(); i += 3) {
        px_[i] = fill.r;
        px_[i + 1] = fill.g;
        px_[i + 2] = fill.b;
    }
}

RgbPicture::RgbPicture(int w, int h, std::vector<uint8_t> bytes) {
    // Only exactly w*h*3 bytes are taken: 2 x 2 needs 12, and 11 or 13 give an empty picture.
    if (w <= 0 || h <= 0 || bytes.size() != static_cast<size_t>(w) * h * 3)
        return;
    w_ = w;
    h_ = h;
    px_ = std::move(bytes);
}

RgbPicture RgbPicture::of(const Fl_Image& img) {
    if (img.d() != 3 || img.w() <= 0 || img.h() <= 0 || img.count() < 1 || !img.data())
        return RgbPicture();
    // Only the first data array is read; for an RGB image it holds the pixels.
    const auto* src = reinterpret_cast<const uint8_t*>(img.data()[0]);
    const size_t row = static_cast<size_t>(img.w()) * 3;
    // An ld of 0 means packed rows. Otherwise each source row starts ld bytes after the previous
    // one, and only its first w*3 bytes are copied, which drops any padding.
    const size_t stride = img.ld() ? static_cast<size_t>(img.ld()) : row;
    std::vector<uint8_t> bytes(row * img.h());
    for (int y = 0; y < img.h(); ++y)
        std::copy(src + y * stride, src + y * stride + row, bytes.begin() + y * row);
    return RgbPicture(img.w(), img.h(), std::move(bytes));
}

Rgb RgbPicture::at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * w_ + x) * 3;
    return Rgb{px_[i], px_[i + 1], px_[i + 2]};
}

void RgbPicture::set(int x, int y, Rgb c) {
    const size_t i = (static_cast<size_t>(y) * w_ + x) * 3;
    px_[i] = c.r;
    px_[i + 1] = c.g;
    px_[i + 2] = c.b;
}

void RgbPicture::fill(int x, int y, int w, int h, Rgb c) {
    // Clips to the picture: x = -2 with w = 5 on a 10-wide picture fills columns 0 to 2.
    const int x0 = std::max(x, 0), x1 = std::min(x + w, w_);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, h_);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx)
            set(xx, yy, c);
}

void RgbPicture::paste(const RgbPicture& src, int x, int y) {
    // Destination pixel (xx, yy) takes src pixel (xx - x, yy - y), so the parts of src left of or
    // above the picture are skipped.
    const int x0 = std::max(x, 0), x1 = std::min(x + src.w(), w_);
    const int y0 = std::max(y, 0), y1 = std::min(y + src.h(), h_);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx)
            set(xx, yy, src.at(xx - x, yy - y));
}

RgbPicture RgbPicture::crop(int x, int y, int w, int h) const {
    const int x0 = std::max(x, 0), x1 = std::min(x + w, w_);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, h_);
    // An empty overlap gives a zero or negative size, which the constructor turns into an empty
    // picture; crop(8, 0, 5, 1) of a 10 x 1 picture is 2 x 1.
    RgbPicture out(x1 - x0, y1 - y0);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx)
            out.set(xx - x0, yy - y0, at(xx, yy));
    return out;
}

RgbPicture RgbPicture::readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Consumes the one whitespace byte after maxval, so the pixel read starts at the first pixel
    // byte.
    in.get();
    if (!in || magic != "P6" || maxval != 255 || w <= 0 || h <= 0)
        return RgbPicture();
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in)
        return RgbPicture();
    return RgbPicture(w, h, std::move(bytes));
}

bool RgbPicture::writePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    // An empty picture writes only the header "P6\n0 0\n255\n".
    out << "P6\n" << w_ << " " << h_ << "\n255\n";
    out.write(reinterpret_cast<const char*>(px_.data()), static_cast<std::streamsize>(px_.size()));
    return static_cast<bool>(out);
}
