#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Feature.h"
#include "ReferenceBuilder.h"

class WindowFeatures;
class WindowServices;

// Calibration: the dark and flat references read frame by frame while the
// window goes on, and the flat-field correction switched on and off. Its
// line on the status strip gives the progress of a reference being read,
// else what the correction does.
class CalibrationFeature : public Feature {
public:
    // The arguments of ChooseReference and DropReference.
    enum Reference { kDarkReference, kFlatReference };

    explicit CalibrationFeature(WindowServices& window);
    ~CalibrationFeature() override;

    void Changed(ImageSession::Change change) override;
    void Lines(std::vector<std::string>& lines) const override;

    // A reference is being read.
    bool Reading() const { return builder_.Running(); }
    // The files the dark (kDarkReference) or flat reference held was read
    // from, in the chooser's order; empty while none is held.
    const std::vector<std::string>& Files(int kind) const { return held_[kind]; }

    // Chooses one or more RAW files (the chooser in multi-select) and
    // averages them into the dark or the flat reference, with a progress
    // line.
    static void ChooseReference(WindowFeatures& f, int kind);
    // Drops the dark or the flat reference, so that one of another size can
    // take the other's place.
    static void DropReference(WindowFeatures& f, int kind);
    // Saves the dark or the flat reference held as a RAW master frame, the
    // per-pixel mean of its frames (halves up, as --average writes it), to a
    // file chosen in the save chooser, written whole or not at all; an alert
    // when none is held, no name is given or the write fails.
    static void SaveReference(WindowFeatures& f, int kind);
    // Switches the flat-field correction on or off: on, everything the
    // window shows and saves follows the frame corrected by the references.
    static void SwitchCorrection(WindowFeatures& f, int);
    // Stops the reference being read, keeping the references held; without
    // one, clears the selection.
    static void Cancel(WindowFeatures& f, int);
    // A reference is being read, a selection exists, or the measurements
    // table holds rows.
    static bool CanCancel(const WindowFeatures& f);

private:
    WindowServices& window_;
    ReferenceBuilder builder_; // the dark or flat being read
    struct Pending {
        std::vector<std::string> files;
        bool dark;
    };
    // The reference of the other kind chosen while one is read.
    std::optional<Pending> pending_;
    std::vector<std::string> reading_; // the files builder_ averages
    std::vector<std::string> held_[2]; // by Reference

    // Starts reading `files` into the dark or the flat reference; an alert
    // when no worker can start.
    void Start(std::vector<std::string> files, bool dark);
    // Watches the reference being read: the progress line while it runs,
    // then the reference put in force (or the reason it is not).
    static void Poll(void* data);
    std::string Line() const;
};
