#pragma once

#include "RgbPicture.h"

class Fl_Image;

// What the image viewer shows of `img` zoomed to W x H: the toolkit's
// nearest-neighbour img.copy(W, H), except that a side shown smaller than the
// image ends on the image's last column (row), which that copy never picks.
// 1000 columns shown 674 wide: the copy's column 673 shows column 998, the
// viewer's shows 999; column 672 and all before it are the copy's. The last
// column is the toolkit's copy of the image's last column alone, so its rows
// are the toolkit's picks too (and the corner of a picture smaller both ways
// is the image's corner). Empty for an image that is not three bytes a pixel
// or a side not above 0.
RgbPicture ViewerCopy(Fl_Image& img, int W, int H);
