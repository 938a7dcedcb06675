#pragma once

#include <functional>
#include <string>
#include <vector>

// The one function through which the programs show every message box: application-modal,
// caption "Orvane" unless told otherwise, the icon and buttons as asked. Callable from any
// thread: a worker thread's box is shown by the user-interface thread while the worker waits.
namespace orvane {

enum class BoxIcon { None, Information, Question, Warning, Error };
enum class BoxButtons { Ok, OkCancel, YesNo };
enum class BoxAnswer { Ok, Cancel, Yes, No };

inline constexpr const char* kProductCaption = "Orvane";

struct MessageBoxRecord {
    std::string text;
    std::string caption;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
};

BoxAnswer ShowMessageBox(const std::string& text, BoxIcon icon, BoxButtons buttons = BoxButtons::Ok,
                         const std::string& caption = kProductCaption);

// While an instance lives, ShowMessageBox shows nothing: it records each box and answers from
// the queue (when the queue is empty: Ok for an OK box, Cancel or No for a question). For
// tests; thread-safe.
class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes();
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    void QueueAnswer(BoxAnswer answer);
    // Runs for every box, on the thread that shows it, before the box is answered: a test can
    // look at the program while the box is "open".
    void WhileShown(std::function<void(const MessageBoxRecord&)> hook);
    std::vector<MessageBoxRecord> Shown() const;
    // Forgets the boxes shown so far.
    void Forget();
    std::vector<std::string> ShownTexts() const;
};

} // namespace orvane
