#pragma once

#include <memory>

#include "Feature.h"

class Fl_Window;
class WindowFeatures;
class WindowServices;

// The window that lists every binding, made from the binding tables.
class HelpFeature : public Feature {
public:
    // The help window opens beside `window`'s main window.
    explicit HelpFeature(WindowServices& window);
    ~HelpFeature() override;

    void Close() override;
    // The help window once opened; null before.
    Fl_Window* Window() const { return window_.get(); }

    static void Show(WindowFeatures& f, int);

private:
    WindowServices& owner_;
    std::unique_ptr<Fl_Window> window_;
};
