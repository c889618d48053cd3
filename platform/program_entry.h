// What a desktop's start-up needs of the program it starts: the program's answer to a question
// of the command line alone (usage, version), and the program itself. The program hands these
// down; the desktop knows nothing else of it.
#pragma once

#include <string>
#include <vector>

struct ProgramEntry {
    // True when the arguments ask only for what the program answers without starting (usage,
    // the version, what its settings file implies); `answer` is then the text. `exe_name` is the
    // executable's path as started.
    bool (*answer_question)(const std::string& exe_name, const std::vector<std::string>& args,
                            std::string& answer) = nullptr;
    // Runs the program with the arguments after the program's name; returns its exit code.
    int (*run)(const std::vector<std::string>& args) = nullptr;
};
