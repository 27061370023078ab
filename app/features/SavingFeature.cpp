/*
 * Saves what the window shows. The public actions pick the data: the session's last render, the
 * difference view's RGB picture or the reader's histogram. ChooseTarget asks for a file name, and
 * a writer puts the bytes out between Busy(true) and Busy(false). Any failure is reported in one
 * alert that names the file and the reason. CopyCounts sends the non-zero counts to the clipboard
 * instead of a file.
 */
#include "SavingFeature.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Image.H>

#include "CsvWriter.h"
#include "DifferenceFeature.h"
#include "DisplayWindow.h"
#include "DentalRAWReader.h"
#include "NonZeroCounts.h"
#include "Paths.h"
#include "PngWriter.h"
#include "UserPrompts.h"
#include "WindowFeatures.h"
#include "WindowServices.h"

namespace {

const char kSavePictureTitle[] = "Save the picture as PNG";
const char kPictureFilter[] = "PNG Image\t*.png\n";
const char kSaveCountsTitle[] = "Save the counts as CSV";
const char kCountsFilter[] = "CSV Table\t*.csv\n";

} // namespace

bool SavingFeature::ChooseTarget(const char* title, const char* filter, const char* ending,
                                 std::string& chosen) {
    const std::string& path = window_.Session().Path();
    // Any non-zero result of the chooser ends the save without a word; only an empty name given
    // raises an alert.
    if (window_.Prompts().ChooseSaveFile(title, filter, window_.ChooserFolder().c_str(),
                                         NameBeside(path, ending).c_str(), chosen) != 0)
        return false;
    if (chosen.empty()) {
        window_.Prompts().Alert("No file name given.");
        return false;
    }
    return true;
}

// The picture on show is the last render at full size, whatever the zoom,
// without S's marks: the grey renders as greyscale, a colour table's as RGB.
// Through a display window its text chunks name the window and the colour
// table.
void SavingFeature::SavePictureAs() {
    const ImageSession& session = window_.Session();
    const Fl_RGB_Image* frame = session.Frame();
    if (!frame) {
        window_.Prompts().Alert("There is no picture to save.");
        return;
    }
    std::string chosen;
    if (!ChooseTarget(kSavePictureTitle, kPictureFilter, ".png", chosen))
        return;
    window_.Busy(true);
    // Starts as "out of memory" so that, when session.Picture gives no bytes, the alert still has
    // a reason; it is cleared only once the bytes are in hand.
    std::string error = "out of memory";
    bool saved = false;
    std::vector<uint8_t> picture;
    int channels = 1;
    if (session.Picture(picture, channels)) {
        try {
            // The full-range and threshold saves stay the export's bytes.
            std::vector<PngWriter::Text> texts;
            // Only a render through a display window carries text chunks; the other paintings
            // leave texts empty.
            if (session.PaintedAs() == ImageSession::Painted::kWindow)
                texts = {{"Display window", session.PaintedText()},
                         {"Colour table", session.Display().table}};
            error.clear();
            // The channel count set by session.Picture picks the writer: 3 writes RGB and anything
            // else writes greyscale, both at the frame's width and height.
            saved = channels == 3 ? PngWriter::WriteRgb8(chosen, picture.data(), frame->w(),
                                                         frame->h(), texts, error)
                                  : PngWriter::WriteGrey8(chosen, picture.data(), frame->w(),
                                                          frame->h(), texts, error);
        } catch (const std::bad_alloc&) {
            error = "out of memory";
        }
    }
    window_.Busy(false);
    if (!saved)
        window_.Prompts().Alert("Failed to save the picture:\n" + chosen + "\n" + error);
}

void SavingFeature::SaveCountsAs() {
    std::vector<int32_t> counts;
    const DentalRAWReader* reader = window_.Session().Reader();
    if (!reader || !reader->GetHistogram(counts)) {
        window_.Prompts().Alert("There are no counts to save.");
        return;
    }
    std::string chosen;
    if (!ChooseTarget(kSaveCountsTitle, kCountsFilter, "-counts.csv", chosen))
        return;
    window_.Busy(true);
    std::string error;
    const bool saved = CsvWriter::WriteCounts(chosen, counts, error);
    window_.Busy(false);
    if (!saved)
        window_.Prompts().Alert("Failed to save the counts:\n" + chosen + "\n" + error);
}

void SavingFeature::SaveDifferenceAs(const DifferenceFeature& difference) {
    const Fl_RGB_Image* picture = difference.Picture();
    // A three-channel image with pixel data is required before any chooser opens, since the bytes
    // are read as RGB below.
    if (!picture || picture->d() != 3 || picture->data()[0] == nullptr) {
        window_.Prompts().Alert("There is no picture to save.");
        return;
    }
    std::string chosen;
    if (!ChooseTarget(kSavePictureTitle, kPictureFilter, "-difference.png", chosen))
        return;
    window_.Busy(true);
    std::string error;
    bool saved = false;
    try {
        const DisplayWindow& colours = difference.Colours();
        const std::vector<PngWriter::Text> texts = {
            {"Difference",
             NameOf(window_.Session().Path()) + " - " + NameOf(difference.FramePath())},
            {"Display window", std::to_string(colours.Lo()) + "," + std::to_string(colours.Hi())},
            {"Colour table", "diverging"}};
        // An Fl_RGB_Image keeps its pixels in the first entry of data(); with d() checked as 3,
        // they are handed on as 8-bit RGB.
        const auto* rgb = reinterpret_cast<const uint8_t*>(picture->data()[0]);
        saved = PngWriter::WriteRgb8(chosen, rgb, picture->w(), picture->h(), texts, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    window_.Busy(false);
    if (!saved)
        window_.Prompts().Alert("Failed to save the picture:\n" + chosen + "\n" + error);
}

void SavingFeature::SavePicture(WindowFeatures& f, int) {
    // While the difference view is on, it takes the command from the ordinary picture save.
    if (f.difference.On())
        f.saving.SaveDifferenceAs(f.difference);
    else
        f.saving.SavePictureAs();
}

void SavingFeature::SaveCounts(WindowFeatures& f, int) {
    f.saving.SaveCountsAs();
}

void SavingFeature::CopyCounts(WindowFeatures& f, int) {
    WindowServices& window = f.saving.window_;
    const DentalRAWReader* reader = window.Session().Reader();
    std::vector<int32_t> counts;
    // Does nothing, and raises no alert, unless the count list has the focus and a histogram can
    // be read.
    if (!window.CountsFocused() || !reader || !reader->GetHistogram(counts))
        return;
    const std::string text = NonZeroCounts::TabSeparated(counts);
    // Destination 1 of Fl::copy is the clipboard rather than the selection buffer; an empty text
    // leaves the clipboard as it was.
    if (!text.empty())
        Fl::copy(text.c_str(), static_cast<int>(text.size()), 1);
}
