#pragma once

#include <FL/Fl_Double_Window.H>

class DialogMain;
struct KeyBinding;

// The main window, and the one place where its keyboard, pointer and drop
// events become commands of the DialogMain: the key table, Ctrl+wheel zoom
// and left-button panning over the picture, the pointer readout, and files
// dropped on the window. Everything else goes on to the widgets as usual.
class MainWindow : public Fl_Double_Window {
    DialogMain& dialog_;
    bool panning_ = false;
    int panStartX_ = 0; // pointer at the press, window coordinates
    int panStartY_ = 0;
    int scrollStartX_ = 0; // picture scroll at the press
    int scrollStartY_ = 0;

    int HandleKey();
    int HandlePointer(int event);
    void EndPan();

protected:
    void draw() override;

public:
    MainWindow(int W, int H, DialogMain& dialog);

    int handle(int event) override;

    // The binding for a key event: `key` and `state` as Fl::event_key() and
    // Fl::event_state() give them, `text` as Fl::event_text(). Null when none.
    static const KeyBinding* FindBinding(int key, int state, const char* text);
};
