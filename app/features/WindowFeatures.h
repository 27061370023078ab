#pragma once

#include <string>
#include <vector>

#include "CalibrationFeature.h"
#include "ContrastFeature.h"
#include "DefectsFeature.h"
#include "DifferenceFeature.h"
#include "FilesFeature.h"
#include "HelpFeature.h"
#include "QualityFeature.h"
#include "ReportFeature.h"
#include "SaturationFeature.h"
#include "SavingFeature.h"
#include "SelectionFeature.h"
#include "ThresholdFeature.h"
#include "UniformityFeature.h"
#include "ViewFeature.h"

class PointerTool;
class WindowServices;
enum class ToolId;

// The main window's features, side by side: the binding tables' commands
// take this and work on the feature they belong to. Each feature subscribes
// to the session itself when it is made, in the order of the members.
class WindowFeatures {
public:
    explicit WindowFeatures(WindowServices& window);

    WindowFeatures(const WindowFeatures&) = delete;
    WindowFeatures& operator=(const WindowFeatures&) = delete;

    ViewFeature view;
    ThresholdFeature threshold;
    FilesFeature files;
    SelectionFeature selection;
    CalibrationFeature calibration;
    DefectsFeature defects;
    SavingFeature saving;
    HelpFeature help;
    QualityFeature quality;
    ContrastFeature contrast;
    DifferenceFeature difference;
    UniformityFeature uniformity;
    ReportFeature report;
    SaturationFeature saturation;

    // Every feature's lines for the status strip, the one to sit nearest the
    // readout first: the selection, the difference, the defect map, the
    // calibration, the view ... and last the saturated count.
    std::vector<std::string> Lines() const;
    // The main window closes.
    void Close();
    // The pointer tool a drag binding names; null for none.
    PointerTool* Tool(ToolId id);

private:
    std::vector<Feature*> all_;
};
