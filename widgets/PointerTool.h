#pragma once

#include "ImageOverlay.h"

class Fl_ImageViewer;

// What a pointer button does over the picture: pan, select a region, draw a
// line. The window hands the tool bound to the button the press, the drags
// and the release, in window coordinates; what the tool shows over the
// picture it draws as the viewer's overlay, in image coordinates, so that it
// stays on its pixels at every zoom.
class PointerTool : public ImageOverlay {
public:
    // Takes the press at (x, y) over the viewer's picture; false leaves the
    // event to the widgets.
    virtual bool Press(Fl_ImageViewer& viewer, int x, int y) = 0;
    virtual void Drag(Fl_ImageViewer& viewer, int x, int y) = 0;
    virtual void Release(Fl_ImageViewer& viewer, int x, int y) = 0;
    // The cursor while the button is held.
    virtual int Cursor() const = 0;
    // Nothing, unless the tool shows something.
    void DrawOverlay(const ImageToScreen& /*map*/) const override {}
};
