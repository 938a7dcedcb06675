/*
 * Turns the engine's prompt requests into the program's dialogs. Message calls translate the
 * engine's icon, button and answer enums to the message box's own and back; the application
 * variant passes the application's name as caption. The save, low-space and folder questions each
 * build their dialog inside a lambda run by RunOnUiThread. That lambda writes the answer into a
 * local captured by reference, so each call relies on the lambda having run before it returns that
 * local.
 */
#include "DialogUserPrompts.h"

#include "FolderPicker.h"
#include "ImageSaveDialog.h"
#include "LowSpaceDialog.h"
#include "orvane/desktop/MessageBox.h"
#include "orvane/desktop/UiThread.h"

#include <QCoreApplication>

namespace orvane {
namespace {

// A value outside the listed cases falls out of the switch to the None icon instead of ending
// without a return value.
BoxIcon ToBox(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::None:
        return BoxIcon::None;
    case PromptIcon::Information:
        return BoxIcon::Information;
    case PromptIcon::Question:
        return BoxIcon::Question;
    case PromptIcon::Warning:
        return BoxIcon::Warning;
    case PromptIcon::Error:
        return BoxIcon::Error;
    }
    return BoxIcon::None;
}

BoxButtons ToBox(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
        return BoxButtons::Ok;
    case PromptButtons::OkCancel:
        return BoxButtons::OkCancel;
    case PromptButtons::YesNo:
        return BoxButtons::YesNo;
    }
    return BoxButtons::Ok;
}

// Any unlisted answer becomes Cancel, so a caller checking for Yes or Ok treats it as a refusal.
PromptAnswer FromBox(BoxAnswer answer) {
    switch (answer) {
    case BoxAnswer::Ok:
        return PromptAnswer::Ok;
    case BoxAnswer::Cancel:
        return PromptAnswer::Cancel;
    case BoxAnswer::Yes:
        return PromptAnswer::Yes;
    case BoxAnswer::No:
        return PromptAnswer::No;
    }
    return PromptAnswer::Cancel;
}

} // namespace

DialogUserPrompts::DialogUserPrompts(QWidget* saveDialogOwner)
    : saveDialogOwner_(saveDialogOwner) {}

PromptAnswer DialogUserPrompts::ShowMessage(const std::string& text, PromptIcon icon,
                                            PromptButtons buttons) {
    return FromBox(ShowMessageBox(text, ToBox(icon), ToBox(buttons)));
}

PromptAnswer DialogUserPrompts::ShowApplicationMessage(const std::string& text, PromptIcon icon,
                                                       PromptButtons buttons) {
    return FromBox(ShowMessageBox(text, ToBox(icon), ToBox(buttons),
                                  QCoreApplication::applicationName().toStdString()));
}

std::optional<std::string> DialogUserPrompts::AskSaveFile(const std::string& previousAnswer) {
    std::optional<std::string> chosen;
    RunOnUiThread([&] {
        // QPointer's data() is null once the owner window has been destroyed, so the dialog then
        // opens without a parent.
        ImageSaveDialog dialog(saveDialogOwner_.data());
        dialog.SetPreviousAnswer(QString::fromStdString(previousAnswer));
        if (const std::optional<QString> path = dialog.DoModal())
            chosen = path->toStdString();
    });
    return chosen;
}

bool DialogUserPrompts::AskLowSpaceChooseAgain() {
    bool choseAgain = false;
    RunOnUiThread([&] {
        LowSpaceDialog dialog;
        // The modal result is ignored: ChoseAgain() is true only when the dialog ended through its
        // accept().
        dialog.exec();
        choseAgain = dialog.ChoseAgain();
    });
    return choseAgain;
}

std::optional<std::string> DialogUserPrompts::PickFolder(const std::string& caption,
                                                         const std::string& instruction,
                                                         const std::string& initialFolder) {
    std::optional<std::string> folder;
    RunOnUiThread([&] {
        // The picker gets this same object as its prompts, so the questions of its folder
        // validation come back through these methods.
        FolderPicker picker(QString::fromStdString(caption), QString::fromStdString(instruction),
                            QString::fromStdString(initialFolder), *this);
        if (picker.DoModal() == 1)
            folder = picker.Folder().toStdString();
    });
    return folder;
}

} // namespace orvane
