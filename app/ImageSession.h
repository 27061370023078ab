#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CalibrationReference.h"
#include "DisplayWindow.h"
#include "FlatFieldCorrection.h"
#include "ThresholdInfo.h"

class ColourTable;
class DentalRAWReader;
class Fl_RGB_Image;
class LevelColours;

// The image on show and what belongs to it: the reader (made by the first
// load, then kept), the threshold window in force, the path of the last file
// that loaded, the frame rendered for the viewer, and the histogram the count
// list shows. No widget: the window shows a session, and a second frame (a
// reference, a comparison) can be another session.
//
// With the correction on and the references fitting the file, the image on
// show is the corrected frame: Reader() is then a second reader holding it,
// so that everything measured and rendered follows it, and RawReader() keeps
// the file as read.
class ImageSession {
public:
    ImageSession();
    ~ImageSession();

    ImageSession(const ImageSession&) = delete;
    ImageSession& operator=(const ImageSession&) = delete;

    // What changed in the image on show. kFrame: a file was loaded (or failed
    // to, leaving what the reader holds); kCorrection: the same file is now
    // shown corrected, or as read, or corrected by other references;
    // kSensorMaximum: the level saturated pixels are judged at.
    enum class Change { kFrame, kCorrection, kSensorMaximum };
    using Listener = std::function<void(Change)>;
    // `listener` hears every change from now on, after those that subscribed
    // before it: the window shows the new frame before the features measure it.
    void Subscribe(Listener listener) { listeners_.push_back(std::move(listener)); }

    // Loads `chosen` (the system's bytes, as the chooser gives them) into the
    // reader, making it first when there is none. On success the path becomes
    // `chosen`; on failure it stays and the reader keeps what a failed load
    // leaves (see DentalRAWReader::Load). Either way `chosen` becomes the file
    // that folder stepping starts from.
    bool Load(const std::string& chosen);
    // Why the last Load failed, for the user ("cannot open: ...", "it is a
    // folder"); empty when it read its file.
    std::string LoadFailure() const;
    // The threshold window detected in the image on show; all zero when
    // none is found.
    void DetectThreshold();

    enum class Render { kMade, kNothing, kTooLarge };
    // Renders the image on show into a new frame (full range, through the
    // display window and colour table of Display(), or through the threshold
    // window) and releases the old one first. kNothing: there is no grey
    // picture (no reader, no pixels, or no memory for the frame); kTooLarge:
    // the frame would exceed the toolkit's int byte count, which the viewer
    // cannot hold. No frame is held after either. The threshold render wins
    // over the display window: `thresholded` paints the threshold window's
    // grey as it always has, whatever Display() holds.
    Render RenderFrame(bool thresholded);

    // How the picture is painted when not thresholded: through the user's
    // display window (`windowed`), or else the default full-range render of
    // 0 .. the frame's maximum; in the colour table `table` (a name
    // ColourTable::Named knows). The default, no window and "grey", is the
    // full-range grey render; another table without a window paints the
    // window 0 .. the frame's maximum (at least 1) in its colours.
    struct DisplaySetting {
        bool windowed = false;
        DisplayWindow window;
        bool automatic = false; // the window is the auto-contrast of a frame
        std::string table = "grey";
        bool IsDefault() const { return !windowed && table == "grey"; }
    };
    // Holds `display` for every render from now on, across files, until it
    // is set again; false, nothing changed, for a table that Named does not
    // know.
    bool Display(const DisplaySetting& display);
    const DisplaySetting& Display() const { return display_; }
    // How the frame held was painted.
    enum class Painted { kNone, kFullRange, kThreshold, kWindow };
    Painted PaintedAs() const { return painted_; }
    // The display window of the frame held while PaintedAs() is kWindow:
    // Display()'s, or 0 .. the frame's maximum.
    const DisplayWindow& PaintedWindow() const { return paintedWindow_; }
    // The grey 0 .. 255 the frame held gives the `pixel`-th pixel (row-major)
    // before its colour table: the window's grey of its level, or the
    // frame's red byte for the grey renders. 0 without a frame.
    int GreyAt(size_t pixel) const;
    // What the frame held shows without S's marks, for a save: one byte a
    // pixel (`channels` 1) for the grey renders, red, green and blue
    // (`channels` 3) through another colour table. False, `out` untouched,
    // without a frame or memory.
    bool Picture(std::vector<uint8_t>& out, int& channels) const;
    // The display window of Display() as the status strip gives it:
    // "500,2500", "512,3101 (auto, 0.35 % outside)", or without a window
    // "0,4095 (full range)" (the image on show's maximum; "full range"
    // before any image).
    std::string DisplayText() const;
    // The window the frame held was painted through, as a saved PNG's text
    // chunk gives it: "500,2500", "512,3101 (auto, 0.35 % outside)",
    // "0,4095 (full range)" (a colour table without a window), "full range"
    // or "threshold 1000,3000"; "" without a frame.
    std::string PaintedText() const;
    // While set, RenderFrame colours the pixels whose 16-bit level is at (or
    // above) the sensor maximum pure red and those at 0 pure blue, whatever grey
    // the threshold window gives them: with a window of 1000..3000 a pixel of
    // 0 and one of 2000 are both black, yet only the first is blue.
    void MarkClipped(bool on) { markClipped_ = on; }
    bool MarkClipped() const { return markClipped_; }
    // The level at which the sensor saturates: 65535, or 4095 and 16383 for
    // 12- and 14-bit sensors; at least 1. For MarkClipped and the defect map.
    // Announces kSensorMaximum.
    void SensorMaximum(uint16_t level);
    uint16_t SensorMaximum() const { return sensorMaximum_; }

    // True when `counts` (the reader's histogram, copied out) differs from
    // what the count list shows, or the list was never built; then the list
    // is taken to show `counts` from now on.
    bool CountListNeeds(std::vector<int32_t>& counts);

    // The dark and flat references, shared with a worker that prepares a
    // correction with one of them while it builds the other; never null.
    using Reference = std::shared_ptr<const CalibrationReference>;
    enum class Kind { kDark, kFlat };
    // `reference` replaces the one of its kind (an empty one removes it),
    // the correction prepared here. False, with `reason` set and every
    // reference as it was, when the two would differ in size or memory runs
    // out. The image on show is not corrected again until ApplyCorrection.
    bool SetReference(Kind kind, Reference reference, std::string& reason);
    // The same with the correction prepared elsewhere from `reference` and
    // `preparedWith` as the other kind; false, with nothing changed, when
    // `preparedWith` is no longer the other reference held.
    bool Install(Kind kind, Reference reference, const Reference& preparedWith,
                 FlatFieldCorrection&& correction);
    // Memory for the corrected frame, kept for the next correction when it
    // is larger than the store held.
    void OfferStore(std::vector<uint16_t>&& store);
    const CalibrationReference& Dark() const { return *dark_; }
    const CalibrationReference& Flat() const { return *flat_; }
    const Reference& Held(Kind kind) const { return kind == Kind::kDark ? dark_ : flat_; }
    bool HasReferences() const { return dark_->FrameCount() > 0 || flat_->FrameCount() > 0; }
    const FlatFieldCorrection& Correction() const { return correction_; }

    // The correction switch; the image on show follows it at once, and
    // kCorrection is announced.
    void Correct(bool on);
    bool Correcting() const { return correct_; }
    // Makes the image on show the file corrected by the references while the
    // switch is on and they fit it, else the file as read; the corrected
    // frame is released when not used. Call after each Load, switch or
    // change of reference.
    void ApplyCorrection();
    // After a Load: the correction applied to the file loaded, and kFrame
    // announced.
    void ShowLoaded();
    // After a change of reference: while the switch is on, the frame
    // corrected again and kCorrection announced; otherwise nothing.
    void ReferencesChanged();
    // The image on show is the corrected frame; its clamped counts.
    bool Corrected() const { return shown_ != nullptr && shown_ != reader_.get(); }
    const CorrectedFrame& Clamped() const { return clamped_; }
    // Why the switch is on and the image on show is not corrected: no
    // references, a frame of another width, no memory; empty otherwise.
    const std::string& NotCorrectedReason() const { return notCorrected_; }

    // The image on show: the corrected frame or the file as read; null before
    // the first load.
    const DentalRAWReader* Reader() const { return shown_ != nullptr ? shown_ : reader_.get(); }
    // The file as read, corrected or not.
    const DentalRAWReader* RawReader() const { return reader_.get(); }
    ThresholdInfo& Threshold() { return threshold_; }
    const ThresholdInfo& Threshold() const { return threshold_; }
    // The last file that loaded; widget labels point at its text.
    const std::string& Path() const { return path_; }
    // The last name given to Load, loaded or not.
    const std::string& SteppedFrom() const { return steppedFrom_; }
    // The frame: the last render at full size, three equal bytes per pixel;
    // null without one.
    const Fl_RGB_Image* Frame() const { return frame_.get(); }
    Fl_RGB_Image* Frame() { return frame_.get(); }
    const unsigned char* FrameBytes() const { return frameBytes_.get(); }

private:
    std::unique_ptr<DentalRAWReader> reader_;
    std::unique_ptr<DentalRAWReader> corrected_;
    const DentalRAWReader* shown_ = nullptr; // reader_ or corrected_
    Reference dark_;
    Reference flat_;
    FlatFieldCorrection correction_;
    CorrectedFrame clamped_; // the clamped counts; its pixels go to corrected_
    std::string notCorrected_;
    bool correct_ = false;
    ThresholdInfo threshold_; // time != 0: a window is held
    std::string path_;
    std::string steppedFrom_;
    bool failedOnFolder_ = false; // the last Load was given a folder
    std::unique_ptr<unsigned char[]> frameBytes_;
    std::unique_ptr<Fl_RGB_Image> frame_; // wraps frameBytes_ without copying it
    std::vector<int32_t> listedCounts_;
    bool countListBuilt_ = false;
    bool markClipped_ = false;
    uint16_t sensorMaximum_ = 65535;
    DisplaySetting display_;
    // Held apart: Xlib, which some includers of this header bring in first,
    // takes the table's Above and Below for macros.
    std::unique_ptr<ColourTable> colourTable_; // display_.table's
    std::unique_ptr<LevelColours> colours_;    // colourTable_ through coloursWindow_, once set
    DisplayWindow coloursWindow_;              // what colours_ was last set for
    std::string coloursTable_;                 // the table it was set for; "" before the first
    Painted painted_ = Painted::kNone;
    DisplayWindow paintedWindow_;
    std::vector<Listener> listeners_;

    void Announce(Change change) const;
};
