#pragma once

#include <functional>
#include <string>

#include "Feature.h"

class WindowFeatures;
class WindowServices;

// Opening files: the chooser's key, stepping through the RAW files of a
// folder, and files dropped on the window.
class FilesFeature : public Feature {
public:
    explicit FilesFeature(WindowServices& window) : window_(window) {}
    ~FilesFeature() override;

    // Loads the first file of a dropped list, once the event that brought it
    // has returned.
    void Drop(const std::string& uriList);
    // A local file dropped is offered to `taker` first, and opened only when
    // it returns false; an empty function opens every drop.
    using DropTaker = std::function<bool(const std::string& path)>;
    void DropsTo(DropTaker taker) { taker_ = std::move(taker); }

    // The load flow behind "Load RAW"; the argument is unused.
    static void Open(WindowFeatures& f, int);
    // The RAW file `step` places on in the folder of the file last chosen or
    // stepped to (+1 the next in name order, -1 the one before), loaded as a
    // chosen file is; nothing past either end.
    static void Step(WindowFeatures& f, int step);

private:
    WindowServices& window_;
    std::string dropped_; // the list waiting for LoadDropped
    DropTaker taker_;

    static void LoadDropped(void* data);
};
