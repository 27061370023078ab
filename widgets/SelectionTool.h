#pragma once

#include "PointerTool.h"

// A pointer tool that makes a selection by dragging from the image pixel
// under the press to the one under the pointer (the region, the line): a
// press and release without a move clears it, and every change is reported
// to one listener.
class SelectionTool : public PointerTool {
public:
    bool Press(Fl_ImageViewer& viewer, int x, int y) override;
    void Drag(Fl_ImageViewer& viewer, int x, int y) override;
    void Release(Fl_ImageViewer& viewer, int x, int y) override;
    int Cursor() const override;

    // Drops the selection; `report` false leaves the change unreported.
    void clear(bool report = true);
    // Runs `fn(data)` after every change a drag, a setter or clear() makes.
    void onchange(void (*fn)(void*), void* data) {
        changed_ = fn;
        changedData_ = data;
    }

protected:
    // A selection is held.
    bool held() const { return held_; }
    // Marks the selection held and reports the change.
    void Hold();
    // The image pixel under the press.
    int anchorColumn() const { return anchorColumn_; }
    int anchorRow() const { return anchorRow_; }
    // The pointer reached image pixel (column, row) in a drag; true when the
    // selection changed.
    virtual bool DragTo(int column, int row) = 0;

private:
    bool held_ = false;
    int anchorColumn_ = 0;
    int anchorRow_ = 0;
    int pressX_ = 0; // the press, window coordinates
    int pressY_ = 0;
    bool moved_ = false;
    void (*changed_)(void*) = nullptr;
    void* changedData_ = nullptr;
};
