#pragma once

#include <functional>
#include <string>

class UserPrompts;

// Saves `text` as a CSV file chosen in the save chooser (opened on
// `directory` with `preset` offered), written whole or not at all. A cancel
// writes nothing; an empty name or a failed write is told in an alert. True
// when the file was written.
bool SaveTextAs(UserPrompts& prompts, const char* title, const std::string& directory,
                const std::string& preset, const std::string& text);

// The keys of a window that holds a table: Ctrl+S runs `save`, Ctrl+C puts
// what `copy` gives on the clipboard (nothing when it is empty). True when
// `event` was one of them, which the window then takes.
bool SaveOrCopyKey(int event, const std::function<void()>& save,
                   const std::function<std::string()>& copy);
