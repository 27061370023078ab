/*
 * A fake UserPrompts for tests. Each chooser counts its calls, records its arguments and takes its
 * reply from its own queue; Input keeps its questions and Alert keeps its texts. An empty queue
 * answers 1, a cancel, so a test queues only the replies it cares about.
 */
#include "ScriptedPrompts.h"

#include <cstdio>

int ScriptedPrompts::ChooseFile(const char* t, const char* f, const char* d, std::string& chosen) {
    ++chooserCalls;
    title = t;
    // ChooseFile and ChooseFiles share filter and directory, so these hold the arguments of
    // whichever of the two ran last.
    filter = f;
    directory = d;
    return Next(answers, chosen);
}

int ScriptedPrompts::ChooseFiles(const char* t, const char* f, const char* d,
                                 std::vector<std::string>& chosen) {
    ++multiCalls;
    multiTitle = t;
    filter = f;
    directory = d;
    if (multiAnswers.empty())
        return 1;
    const Choice c = multiAnswers.front();
    multiAnswers.pop_front();
    // The names are written only on a 0 result; on cancel or error the caller's vector is left as
    // it was.
    if (c.result == 0)
        chosen = c.names;
    return c.result;
}

int ScriptedPrompts::ChooseSaveFile(const char* t, const char* f, const char* d, const char* preset,
                                    std::string& chosen) {
    ++saveCalls;
    saveTitle = t;
    saveFilter = f;
    saveDirectory = d;
    savePreset = preset;
    return Next(saveAnswers, chosen);
}

// The initial text is ignored; the reply comes only from inputAnswers.
int ScriptedPrompts::Input(const std::string& question, const std::string& /*initial*/,
                           std::string& answer) {
    questions.push_back(question);
    return Next(inputAnswers, answer);
}

void ScriptedPrompts::Alert(const std::string& text) {
    alerts.push_back(text);
    if (echoAlerts)
        std::fprintf(stderr, "alert: %s\n", text.c_str());
}

// Shared by ChooseFile, ChooseSaveFile and Input, each with its own queue.
int ScriptedPrompts::Next(std::deque<Answer>& queue, std::string& chosen) {
    if (queue.empty())
        return 1;
    const Answer a = queue.front();
    queue.pop_front();
    if (a.result == 0)
        chosen = a.name;
    return a.result;
}
