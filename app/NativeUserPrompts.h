#pragma once

#include "UserPrompts.h"

// The toolkit's own prompts: Fl_Native_File_Chooser, made anew for every
// choice, fl_input and fl_alert.
class NativeUserPrompts : public UserPrompts {
public:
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
