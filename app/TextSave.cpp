/*
 * SaveTextAs runs the save chooser and gives the chosen name to CsvWriter::WriteText, alerting on
 * an empty name or a failed write. SaveOrCopyKey maps Ctrl+S and Ctrl+C to callbacks the calling
 * window supplies.
 */
#include "TextSave.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>

#include "CsvWriter.h"
#include "UserPrompts.h"

bool SaveTextAs(UserPrompts& prompts, const char* title, const std::string& directory,
                const std::string& preset, const std::string& text) {
    std::string chosen;
    if (prompts.ChooseSaveFile(title, "CSV Table\t*.csv\n", directory.c_str(), preset.c_str(),
                               chosen) != 0)
        return false;
    if (chosen.empty()) {
        prompts.Alert("No file name given.");
        return false;
    }
    std::string error;
    if (!CsvWriter::WriteText(chosen, text, error)) {
        prompts.Alert("Failed to save the table:\n" + chosen + "\n" + error);
        return false;
    }
    return true;
}

bool SaveOrCopyKey(int event, const std::function<void()>& save,
                   const std::function<std::string()>& copy) {
    // Of the four modifiers only Ctrl may be held, so Ctrl+Shift+S does not match. FL_SHORTCUT is
    // accepted because a key the focus left unused comes back as a shortcut.
    if ((event != FL_KEYBOARD && event != FL_SHORTCUT) ||
        (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META | FL_SHIFT)) != FL_CTRL)
        return false;
    if (Fl::event_key() == 's') {
        save();
        return true;
    }
    if (Fl::event_key() == 'c') {
        const std::string text = copy();
        if (!text.empty())
            Fl::copy(text.c_str(), static_cast<int>(text.size()), 1);
        return true;
    }
    return false;
}
