/*
 * Serves the open, step and drop commands by handing paths to the window's load. A drop is stored
 * and loaded by LoadDropped from a zero-delay timeout, and the destructor cancels that timeout so
 * it never fires on a freed object.
 */
#include "FilesFeature.h"

#include <FL/Fl.H>

#include "DroppedUris.h"
#include "Paths.h"
#include "RawFolder.h"
#include "UserPrompts.h"
#include "WindowFeatures.h"
#include "WindowServices.h"

FilesFeature::~FilesFeature() {
    Fl::remove_timeout(LoadDropped, this);
}

void FilesFeature::Open(WindowFeatures& f, int) {
    f.files.window_.OpenChooser();
}

void FilesFeature::Step(WindowFeatures& f, int step) {
    const std::string& from = f.files.window_.Session().SteppedFrom();
    std::string next;
    // Nothing happens before a first file is chosen, or past either end of the folder.
    if (from.empty() || !NeighbourRawFile(from, step, next))
        return;
    f.files.window_.Open(next);
}

void FilesFeature::Drop(const std::string& uriList) {
    // The drop's paste event is still being handled; a load with its alerts
    // runs from the event loop instead, after the drop has been answered.
    dropped_ = uriList;
    // Two drops before the loop runs leave one pending timeout, which loads only the later list.
    Fl::remove_timeout(LoadDropped, this);
    Fl::add_timeout(0.0, LoadDropped, this);
}

void FilesFeature::LoadDropped(void* data) {
    auto* self = static_cast<FilesFeature*>(data);
    std::string first, path;
    const bool local = FirstDroppedPath(self->dropped_, first, path);
    self->dropped_.clear();
    if (first.empty())
        return;
    if (!local) {
        self->window_.Prompts().Alert("Failed to load RAW image:\n" + ShownName(first) +
                                      "\nonly local files can be opened");
        return;
    }
    if (self->taker_ && self->taker_(path))
        return;
    self->window_.Open(path);
}
