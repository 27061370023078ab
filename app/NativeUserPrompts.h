#pragma once

#include "UserPrompts.h"

class Fl_Window;

// The toolkit's own prompts: Fl_Native_File_Chooser, made anew for every
// choice, fl_input and fl_alert. Each is transient for the owner window, so
// a window manager keeps it in front of that window: a modal alert behind
// the main window would leave the program looking frozen.
class NativeUserPrompts : public UserPrompts {
    Fl_Window* owner_ = nullptr;

    // Makes the owner, while shown, the window the next prompt is transient for.
    void InFrontOfOwner() const;

public:
    // The window the prompts belong to (not owned); null: the toolkit's
    // choice, the window that had the last event.
    void Owner(Fl_Window* window) { owner_ = window; }

    int ChooseFile(const char* title, const char* filter, const char* directory,
                   std::string& chosen) override;
    int ChooseFiles(const char* title, const char* filter, const char* directory,
                    std::vector<std::string>& chosen) override;
    int ChooseSaveFile(const char* title, const char* filter, const char* directory,
                       const char* preset, std::string& chosen) override;
    int Input(const std::string& question, const std::string& initial,
              std::string& answer) override;
    void Alert(const std::string& text) override;
};
