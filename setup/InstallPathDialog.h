#pragma once

#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class InstallPathDialog;
}

namespace orvane::setup {

class BrowseEdit;
class MessageBinding;

// The installation path screen: shows installPath (the default to start with), lets the user
// browse for another folder, and on Next makes sure the folder exists. Esc and the close box
// ask whether to quit setup.
class InstallPathDialog : public QDialog {
    Q_OBJECT
public:
    // savedFilePath: the record's FilePath found at start, written back if the user quits.
    InstallPathDialog(MessageBinding& binding, std::string savedFilePath,
                      QWidget* parent = nullptr);
    ~InstallPathDialog() override;

    // Binds the browse field, shows the default path and binds the message library. Returns
    // false when the run must end: the library could not be bound (its message was shown).
    bool Initialise();

    // True after the user confirmed quitting: the record's FilePath is restored and the
    // staging folder cleaned; the run must end.
    bool QuitConfirmed() const { return quitConfirmed_; }

    // Next (button, Enter): makes the installation folder if it does not exist (one level;
    // the program files folder itself is made when the path lies directly in it). On success
    // sets installState to 1 and closes; on failure puts the default path back and says so.
    void accept() override;

    // Esc, the close box: "Do you want to quit from Setup?". No leaves everything as it was;
    // Yes restores FilePath, cleans the staging folder and closes.
    void reject() override;

private:
    void ShowInstallPath(const std::string& path);
    void ShowDefaultPath();

    std::unique_ptr<Ui::InstallPathDialog> ui_;
    MessageBinding& binding_;
    std::string savedFilePath_;
    BrowseEdit* browseEdit_ = nullptr;
    bool quitConfirmed_ = false;
};

} // namespace orvane::setup
