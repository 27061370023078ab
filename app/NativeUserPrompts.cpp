#include "NativeUserPrompts.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

// The toolkit makes a modal window (fl_alert's, fl_input's, the FLTK file
// chooser's) transient for the window first in its list, the last to have
// had an event, when the modal window is mapped; the GTK chooser takes
// Fl::first_window() too. After a key in the profile window that would be
// the profile window, which a window manager may keep behind the main one.
void NativeUserPrompts::InFrontOfOwner() const {
    if (owner_ != nullptr && owner_->shown())
        Fl::first_window(owner_);
}

int NativeUserPrompts::ChooseFile(const char* title, const char* filter, const char* directory,
                                  std::string& chosen) {
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.title(title);
    chooser.filter(filter);
    chooser.directory(directory);
    InFrontOfOwner();
    const int result = chooser.show();
    if (result == 0) {
        const char* name = chooser.filename();
        chosen = name ? name : "";
    }
    return result;
}

int NativeUserPrompts::ChooseFiles(const char* title, const char* filter, const char* directory,
                                   std::vector<std::string>& chosen) {
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_MULTI_FILE);
    chooser.title(title);
    chooser.filter(filter);
    chooser.directory(directory);
    InFrontOfOwner();
    const int result = chooser.show();
    if (result == 0) {
        chosen.clear();
        for (int i = 0; i < chooser.count(); ++i)
            if (const char* name = chooser.filename(i))
                chosen.emplace_back(name);
    }
    return result;
}

int NativeUserPrompts::ChooseSaveFile(const char* title, const char* filter, const char* directory,
                                      const char* preset, std::string& chosen) {
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
    chooser.title(title);
    chooser.filter(filter);
    chooser.directory(directory);
    chooser.preset_file(preset);
    chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM | Fl_Native_File_Chooser::NEW_FOLDER);
    InFrontOfOwner();
    const int result = chooser.show();
    if (result == 0) {
        const char* name = chooser.filename();
        chosen = name ? name : "";
    }
    return result;
}

void NativeUserPrompts::Alert(const std::string& text) {
    InFrontOfOwner();
    // The text is a file name at times, so it never serves as the format.
    fl_alert("%s", text.c_str());
}

int NativeUserPrompts::Input(const std::string& question, const std::string& initial,
                             std::string& answer) {
    InFrontOfOwner();
    // As for the alert, the question is never the format.
    const char* typed = fl_input("%s", initial.c_str(), question.c_str());
    if (typed == nullptr)
        return 1;
    answer = typed;
    return 0;
}
