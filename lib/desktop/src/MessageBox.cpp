/*
 * Shows a message box in one of three ways, chosen in order. While a ScriptedMessageBoxes instance
 * lives, the box is recorded and answered from its queue. When the environment variable is set,
 * the box is written to stderr. Otherwise a QMessageBox is built and run on the user-interface
 * thread through RunOnUiThread. The script is shared state behind scriptMutex: the constructor
 * creates it and the destructor deletes it, and the other members dereference it, so each of them
 * needs an instance alive.
 */
#include "orvane/desktop/MessageBox.h"

#include "orvane/desktop/UiThread.h"

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace orvane {
namespace {

struct Script {
    std::deque<BoxAnswer> answers;
    std::vector<MessageBoxRecord> shown;
    std::function<void(const MessageBoxRecord&)> whileShown;
};

std::mutex scriptMutex;
Script* activeScript = nullptr;

// This is the non-committing answer to each kind of box, given when no answer is queued and when
// the text goes to stderr.
BoxAnswer DefaultAnswer(BoxButtons buttons) {
    switch (buttons) {
    case BoxButtons::Ok:
        return BoxAnswer::Ok;
    case BoxButtons::OkCancel:
        return BoxAnswer::Cancel;
    case BoxButtons::YesNo:
        return BoxAnswer::No;
    }
    // Reached only for a value outside the enumerators.
    return BoxAnswer::Cancel;
}

QMessageBox::Icon ToQt(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::None:
        return QMessageBox::NoIcon;
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQt(BoxButtons buttons) {
    switch (buttons) {
    case BoxButtons::Ok:
        return QMessageBox::Ok;
    case BoxButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case BoxButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// exec() returns the pressed standard button. Any other value falls to the box's declining answer.
BoxAnswer FromQt(int button, BoxButtons buttons) {
    switch (button) {
    case QMessageBox::Ok:
        return BoxAnswer::Ok;
    case QMessageBox::Yes:
        return BoxAnswer::Yes;
    case QMessageBox::No:
        return BoxAnswer::No;
    case QMessageBox::Cancel:
        return BoxAnswer::Cancel;
    default:
        // Closed by Esc or the window manager.
        return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Cancel;
    }
}

} // namespace

BoxAnswer ShowMessageBox(const std::string& text, BoxIcon icon, BoxButtons buttons,
                         const std::string& caption) {
    {
        std::unique_lock lock(scriptMutex);
        if (activeScript) {
            const MessageBoxRecord record{text, caption, icon, buttons};
            activeScript->shown.push_back(record);
            // The hook is copied out and run with the lock released, so it can call Shown or raise
            // another box without deadlocking on the non-recursive mutex.
            if (const auto hook = activeScript->whileShown) {
                lock.unlock();
                hook(record);
                lock.lock();
            }
            // The script may have been destroyed while the hook ran unlocked, so it is checked
            // again after the lock is taken back.
            if (activeScript == nullptr || activeScript->answers.empty())
                return DefaultAnswer(buttons);
            const BoxAnswer answer = activeScript->answers.front();
            activeScript->answers.pop_front();
            return answer;
        }
    }
    // For tests that run a program as a child process: the box goes to stderr as
    // "[caption] text" and gets the default answer.
    if (const char* toStderr = std::getenv("ORVANE_MESSAGEBOX_STDERR"); toStderr && *toStderr) {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
        return DefaultAnswer(buttons);
    }
    // The lambda writes this by reference. That holds because RunOnUiThread returns only after the
    // lambda has run.
    BoxAnswer answer = DefaultAnswer(buttons);
    RunOnUiThread([&] {
        QMessageBox box(ToQt(icon), QString::fromStdString(caption), QString::fromStdString(text),
                        ToQt(buttons));
        // Texts carry disk models, paths and catalogue messages: shown as they are, never
        // read as markup.
        box.setTextFormat(Qt::PlainText);
        box.setWindowModality(Qt::ApplicationModal);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        answer = FromQt(box.exec(), buttons);
    });
    return answer;
}

ScriptedMessageBoxes::ScriptedMessageBoxes() {
    std::lock_guard lock(scriptMutex);
    activeScript = new Script;
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
    std::lock_guard lock(scriptMutex);
    delete activeScript;
    activeScript = nullptr;
}

void ScriptedMessageBoxes::QueueAnswer(BoxAnswer answer) {
    std::lock_guard lock(scriptMutex);
    activeScript->answers.push_back(answer);
}

void ScriptedMessageBoxes::WhileShown(std::function<void(const MessageBoxRecord&)> hook) {
    std::lock_guard lock(scriptMutex);
    activeScript->whileShown = std::move(hook);
}

void ScriptedMessageBoxes::Forget() {
    std::lock_guard lock(scriptMutex);
    activeScript->shown.clear();
}

std::vector<MessageBoxRecord> ScriptedMessageBoxes::Shown() const {
    std::lock_guard lock(scriptMutex);
    return activeScript->shown;
}

std::vector<std::string> ScriptedMessageBoxes::ShownTexts() const {
    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : Shown())
        texts.push_back(box.text);
    return texts;
}

} // namespace orvane
