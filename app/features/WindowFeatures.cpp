/*
 * Builds every feature of the main window and passes the features some depend on by reference.
 * Each dependency is a member declared earlier, so it is constructed first. all_ lists the
 * features in status-strip order, which differs from member order, and Lines and Close walk it.
 */
#include "WindowFeatures.h"

#include "Bindings.h"

WindowFeatures::WindowFeatures(WindowServices& window)
    : view(window), threshold(window), files(window), selection(window), calibration(window),
      defects(window), saving(window), help(window), quality(window, selection),
      contrast(window, threshold), difference(window, selection, view, files),
      uniformity(window, selection), report(window, calibration),
      saturation(window), all_{&selection, &difference, &defects, &calibration, &view,
                               &contrast,  &threshold,  &files,   &saving,      &help,
                               &quality,   &uniformity, &report,  &saturation} {}

std::vector<std::string> WindowFeatures::Lines() const {
    std::vector<std::string> lines;
    // The order of all_ decides the strip's line order.
    for (const Feature* f : all_)
        f->Lines(lines);
    return lines;
}

void WindowFeatures::Close() {
    for (Feature* f : all_)
        f->Close();
}

PointerTool* WindowFeatures::Tool(ToolId id) {
    switch (id) {
    case ToolId::kPan:
        return &view.Pan();
    case ToolId::kRegion:
        return &selection.Region();
    case ToolId::kLine:
        return &selection.Line();
    case ToolId::kLevelWidth:
        return &contrast.LevelWidth();
    // kNone, and any value not listed, gives null.
    case ToolId::kNone:
        break;
    }
    return nullptr;
}
