#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Feature.h"
#include "TileOverlay.h"
#include "Uniformity.h"

class SelectionFeature;
class WindowFeatures;
class WindowServices;

// The uniformity tiles of the frame on show over the picture, with the
// tile and border of --uniformity (64 and 16 pixels), over the selected
// region or else the whole frame; each tile outlined with its signal (the
// tile's mean, one decimal), and the global and local non-uniformity of
// signal, noise and SNR on the status strip. While shown it follows every
// new frame, the correction and the region.
class UniformityFeature : public Feature {
public:
    UniformityFeature(WindowServices& window, SelectionFeature& selection);

    void Changed(ImageSession::Change change) override;
    void Lines(std::vector<std::string>& lines) const override;

    // The tiles on show; null while U has not shown them or none fit.
    const Uniformity::Result* Result() const { return result_ ? &*result_ : nullptr; }
    // The strip's lines; empty while not shown.
    const std::vector<std::string>& LineTexts() const { return lines_; }

    // Shows or hides the tiles.
    static void Switch(WindowFeatures& f, int);

    // The strip's lines for `r`: "Uniformity global/local: signal
    // 0.01234/0.004567, noise .../..., SNR .../..." (4 significant digits),
    // then "Uniformity 30 x 22 tiles of 64 px from 16,16, means: signal
    // 20000.3, noise 14.1421, SNR 1414.24" (6); "-" for a figure that is
    // absent.
    static std::vector<std::string> LinesOf(const Uniformity::Result& r);
    // A tile's label: its signal to one decimal, "20000.3".
    static std::string LabelOf(const Uniformity::Tile& t);

private:
    WindowServices& window_;
    SelectionFeature& selection_;
    std::optional<Uniformity::Result> result_;
    TileOverlay tiles_;
    bool shown_ = false;
    std::vector<std::string> lines_;

    // Tiles the frame on show; without a tile that fits (or no image) the
    // line gives the reason.
    void Update();
};
