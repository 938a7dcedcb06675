#pragma once

// Test answerer for the engine's questions: every question is answered from a script and
// logged as one line, so a test states the whole dialogue it expects in one list.

#include "TempFolder.h"
#include "orvane/prompts/UserPrompts.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

struct ShownMessage {
    std::string text;
    PromptIcon icon;
    PromptButtons buttons;
    bool application; // ShowApplicationMessage rather than ShowMessage
};

// Log lines:
//   "box: <text>"     a message box (ShowMessage), "app: <text>" an application message box
//   "save: <previous answer>", "lowspace", "pick: <caption>|<instruction>|<initial folder>"
// A question whose script is used up fails the test and gets the answer that ends the loop
// asking it (Yes to "abort?", Cancel, no file, no folder, give up).
class ScriptedPrompts : public UserPrompts {
public:
    std::deque<PromptAnswer> answers;                   // for questions (not OK-only boxes)
    std::deque<std::optional<std::string>> saveAnswers; // nullopt = cancelled
    std::deque<bool> lowSpaceAnswers;                   // true = choose again
    std::deque<std::optional<std::string>> folderAnswers;

    std::vector<std::string> log;
    std::vector<ShownMessage> messages;

    PromptAnswer ShowMessage(const std::string& text, PromptIcon icon,
                             PromptButtons buttons) override {
        log.push_back("box: " + text);
        return Answer(text, icon, buttons, false);
    }
    PromptAnswer ShowApplicationMessage(const std::string& text, PromptIcon icon,
                                        PromptButtons buttons) override {
        log.push_back("app: " + text);
        return Answer(text, icon, buttons, true);
    }
    std::optional<std::string> AskSaveFile(const std::string& previousAnswer) override {
        log.push_back("save: " + previousAnswer);
        return Next(saveAnswers, std::optional<std::string>(), "save dialog");
    }
    bool AskLowSpaceChooseAgain() override {
        log.push_back("lowspace");
        return Next(lowSpaceAnswers, false, "Not enough space dialog");
    }
    std::optional<std::string> PickFolder(const std::string& caption,
                                          const std::string& instruction,
                                          const std::string& initialFolder) override {
        log.push_back("pick: " + caption + "|" + instruction + "|" + initialFolder);
        return Next(folderAnswers, std::optional<std::string>(), "folder picker");
    }

private:
    PromptAnswer Answer(const std::string& text, PromptIcon icon, PromptButtons buttons,
                        bool application) {
        messages.push_back({text, icon, buttons, application});
        if (buttons == PromptButtons::Ok)
            return PromptAnswer::Ok;
        const PromptAnswer end =
            buttons == PromptButtons::YesNo ? PromptAnswer::Yes : PromptAnswer::Cancel;
        return Next(answers, end, text.c_str());
    }

    template <typename T> static T Next(std::deque<T>& queue, T whenEmpty, const char* what) {
        if (queue.empty()) {
            ADD_FAILURE() << "no scripted answer for: " << what;
            return whenEmpty;
        }
        T answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

} // namespace orvane::test
