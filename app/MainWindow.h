#pragma once

#include <FL/Fl_Double_Window.H>

#include "LineTool.h"
#include "PanTool.h"
#include "RegionTool.h"

class Commands;
class PointerTool;
struct KeyBinding;
struct PointerBinding;
enum class PointerInput;

// The main window, and the one place where its keyboard, pointer and drop
// events become commands: each key or pointer event is looked up in the
// binding tables (Bindings.h); pointer drags go to the tool their binding
// names. Everything else goes on to the widgets as usual.
class MainWindow : public Fl_Double_Window {
    Commands& commands_;
    PanTool pan_;
    RegionTool region_;
    LineTool line_;
    PointerTool* active_ = nullptr; // the tool whose button is held
    void (*layout_)(void*) = nullptr;
    void* layoutData_ = nullptr;

    int HandleKey();
    int HandlePointer(int event);
    PointerTool* Tool(int id);
    void EndDrag();

public:
    MainWindow(int W, int H, Commands& commands);

    int handle(int event) override;
    RegionTool& Region() { return region_; }
    LineTool& Line() { return line_; }
    // The toolkit's resize, then the layout function, if any.
    void resize(int X, int Y, int W, int H) override;
    // Runs `fn(data)` after every change of the window's size.
    void layout(void (*fn)(void*), void* data) {
        layout_ = fn;
        layoutData_ = data;
    }

    // The binding for a key event: `key` and `state` as Fl::event_key() and
    // Fl::event_state() give them, `text` as Fl::event_text(). Null when none.
    static const KeyBinding* FindBinding(int key, int state, const char* text);
    // The pointer binding for `input` with the modifiers of `state`; null
    // when none.
    static const PointerBinding* FindPointerBinding(PointerInput input, int state);
};
