#pragma once

#include <QDialog>

class QTextBrowser;

namespace orvane {

// The program's own help window: the help file (HTML, whatever its name ends in) in a text
// browser, with Close. It stays open beside the main window; the desktop would hand a
// ".chm" file to a viewer of another format, or to nothing.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the help file at path. Returns an empty text, or why it cannot be shown.
    QString Load(const QString& path);

    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

} // namespace orvane
