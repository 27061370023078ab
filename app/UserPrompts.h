#pragma once

#include <string>
#include <vector>

// What the main window asks of the user outside its own window: the choice of
// a file to open or to save to, a line of text typed in answer, and the alerts. The program uses
// NativeUserPrompts; tests put their own in its place to choose a name,
// type an answer and read the alerts.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;

    // Shows a single-file chooser. Returns 0 with `chosen` set to the chosen
    // name (which may be empty), 1 when the user cancels and -1 on an error,
    // the codes of Fl_Native_File_Chooser::show(); `chosen` is left alone
    // unless 0 is returned. `filter` is in the toolkit's "Name\tPattern\n" form.
    virtual int ChooseFile(const char* title, const char* filter, const char* directory,
                           std::string& chosen) = 0;
    // Shows a chooser in which several files can be chosen at once. The
    // codes as for ChooseFile; on 0 `chosen` holds the chosen names in the
    // chooser's order (possibly none). Prompts that offer only one file give
    // ChooseFile's choice.
    virtual int ChooseFiles(const char* title, const char* filter, const char* directory,
                            std::vector<std::string>& chosen) {
        std::string one;
        const int result = ChooseFile(title, filter, directory, one);
        if (result == 0)
            chosen.assign(1, one);
        return result;
    }
    // Shows a save chooser that asks before replacing an existing file,
    // opened on `directory` with `preset` as the offered name. The codes and
    // `chosen` as for ChooseFile. Prompts that cannot save cancel.
    virtual int ChooseSaveFile(const char* /*title*/, const char* /*filter*/,
                               const char* /*directory*/, const char* /*preset*/,
                               std::string& /*chosen*/) {
        return 1;
    }
    // Asks for one line of text (a level, a pitch), offering `initial`.
    // Returns 0 with `answer` set to what the user typed, 1 when the user
    // cancels; `answer` is left alone unless 0 is returned. Prompts that
    // cannot ask cancel.
    virtual int Input(const std::string& /*question*/, const std::string& /*initial*/,
                      std::string& /*answer*/) {
        return 1;
    }
    // Shows `text` in a modal alert and returns when the user closes it.
    virtual void Alert(const std::string& text) = 0;
};
