#pragma once

#include <string>
#include <vector>

#include "ImageSession.h"

// One feature of the main window (the view, the selection, the defect map
// ...): it keeps its own state and commands, hears what changes in the image
// on show, and gives the status strip its lines. Its commands are the
// functions the binding tables name.
class Feature {
public:
    virtual ~Feature() = default;

    // The session announced `change`; the window has shown the frame by then.
    virtual void Changed(ImageSession::Change /*change*/) {}
    // Adds the feature's lines for the status strip, if any, to `lines`.
    virtual void Lines(std::vector<std::string>& /*lines*/) const {}
    // The main window closes: windows of the feature's own go with it.
    virtual void Close() {}
};
