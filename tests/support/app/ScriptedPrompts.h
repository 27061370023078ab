#pragma once

#include <deque>
#include <string>
#include <vector>

#include "UserPrompts.h"

// The window's prompts for tests and benchmarks: the choosers answer from
// queues (a cancel once one runs dry), and every alert and every set of
// chooser arguments is kept.
class ScriptedPrompts : public UserPrompts {
public:
    struct Answer {
        int result; // 0 chosen, 1 cancelled, -1 error, as the choosers give
        std::string name;
    };
    std::deque<Answer> answers;
    std::deque<Answer> saveAnswers;
    struct Choice {
        int result;
        std::vector<std::string> names;
    };
    std::deque<Choice> multiAnswers; // for ChooseFiles
    std::string multiTitle;
    int multiCalls = 0;
    std::deque<Answer> inputAnswers;    // for Input; `name` is the text typed
    std::vector<std::string> questions; // every Input's question
    std::vector<std::string> alerts;
    std::string title, filter, directory;
    std::string saveTitle, saveFilter, saveDirectory, savePreset;
    int chooserCalls = 0;
    int saveCalls = 0;
    bool echoAlerts = false; // also write each alert to stderr

    int ChooseFile(const char* t, const char* f, const char* d, std::string& chosen) override;
    int ChooseFiles(const char* t, const char* f, const char* d,
                    std::vector<std::string>& chosen) override;
    int ChooseSaveFile(const char* t, const char* f, const char* d, const char* preset,
                       std::string& chosen) override;
    int Input(const std::string& question, const std::string& initial,
              std::string& answer) override;
    void Alert(const std::string& text) override;

private:
    static int Next(std::deque<Answer>& queue, std::string& chosen);
};
