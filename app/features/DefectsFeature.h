#pragma once

#include <string>
#include <vector>

#include "DefectMap.h"
#include "DefectOverlay.h"
#include "Feature.h"

class WindowFeatures;
class WindowServices;

// The defect map of the frame on show over the picture (default options,
// k = 21), its counts on the status strip; it follows every new frame, the
// correction and the sensor maximum while shown.
class DefectsFeature : public Feature {
public:
    explicit DefectsFeature(WindowServices& window);

    void Changed(ImageSession::Change change) override;
    void Lines(std::vector<std::string>& lines) const override;

    // The map on show; null while D has not shown one.
    const DefectMap* Map() const { return shown_ ? &map_ : nullptr; }
    // The defect line; empty while no map is shown.
    const std::string& LineText() const { return line_; }

    // Shows or hides the map.
    static void Switch(WindowFeatures& f, int);

private:
    WindowServices& window_;
    DefectMap map_;
    DefectOverlay marks_;
    bool shown_ = false;
    std::string line_; // what the map found; empty while not shown

    // The map of the frame on show, built on the GUI thread under the wait
    // cursor; without one (no pixels, no memory) the line gives the reason.
    void Update();
};
