/*
 * Answers the arrangement writer's two calls with the user's dialogs. NextFolder alternates the
 * space question and the folder picker until a folder is picked or the question is cancelled.
 * Report turns each problem into one message box. The class holds only a reference to the prompts,
 * so they must outlive it.
 */
#include "PromptedDestination.h"

namespace orvane {
namespace {

constexpr const char* kNoSpaceQuestion =
    "There is not enough space left in the destination, choose different path";
constexpr const char* kPickerCaption = "Select";
constexpr const char* kPickerInstruction = "Select folder to create next file...";

} // namespace

PromptedDestination::PromptedDestination(UserPrompts& prompts) : prompts_(prompts) {}

std::optional<std::string> PromptedDestination::NextFolder(const BlockedDestination& blocked) {
    // After a refusal the user has just been told why; the question about space would only
    // mislead, so the picker comes first.
    bool ask = blocked.why == BlockedDestination::Why::NoRoom;
    for (;;) {
        if (ask && prompts_.ShowMessage(kNoSpaceQuestion, PromptIcon::Question,
                                        PromptButtons::OkCancel) != PromptAnswer::Ok)
            return std::nullopt;
        // Set after the first pass, so a cancelled picker after a refusal leads to the space
        // question before the picker opens again.
        ask = true;
        if (std::optional<std::string> folder =
                prompts_.PickFolder(kPickerCaption, kPickerInstruction, std::string()))
            return folder;
    }
}

void PromptedDestination::Report(const WriterProblem& problem) {
    switch (problem.kind) {
    case WriterProblem::Kind::Unchecked:
        prompts_.ShowMessage(problem.reason, PromptIcon::Warning, PromptButtons::Ok);
        return;
    case WriterProblem::Kind::Refused:
        // The closing sentence is added only when problem.goingOn is set, so a refusal that ends
        // the writing does not suggest another folder.
        prompts_.ShowMessage(
            problem.Text("\n\n") +
                (problem.goingOn ? "\n\nChoose another folder for the next file." : ""),
            PromptIcon::Error, PromptButtons::Ok);
        return;
    // Any kind other than Unchecked and Refused gets the problem's full text as an error.
    default:
        prompts_.ShowMessage(problem.Text("\n\n"), PromptIcon::Error, PromptButtons::Ok);
        return;
    }
}

} // namespace orvane
