#include "TextSave.h"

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
