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

// The installation path screen: shows the proposed installation path, lets the user browse
// for another folder, and on Next makes sure the folder exists. Esc and the close box ask
// whether to quit setup.
class InstallPathDialog : public QDialog {
    Q_OBJECT
public:
    // setupFolder: where the message library is; proposedPath: the path shown first (the
    // earlier installation, or the default).
    InstallPathDialog(MessageBinding& binding, std::string setupFolder, std::string proposedPath,
                      QWidget* parent = nullptr);
    ~InstallPathDialog() override;

    // Binds the browse field, shows the proposed path and binds the message library. Returns
    // false when the run must end: the library could not be bound (its message was shown).
    bool Initialise();

    // The installation folder, product folder included, without a trailing separator: the
    // path the screen shows.
    const std::string& InstallPath() const { return installPath_; }

    // True after the user confirmed quitting; the run must end.
    bool QuitConfirmed() const { return quitConfirmed_; }

    // Next (button, Enter): makes the installation folder if it does not exist (one level;
    // the program files folder itself is made when the path lies directly in it). On success
    // closes with Accepted; on failure puts the default path back and says so.
    void accept() override;

    // Esc, the close box: "Do you want to quit from Setup?". No leaves everything as it was;
    // Yes closes.
    void reject() override;

private:
    void ShowInstallPath(const std::string& path);

    std::unique_ptr<Ui::InstallPathDialog> ui_;
    MessageBinding& binding_;
    std::string setupFolder_;
    std::string installPath_;
    BrowseEdit* browseEdit_ = nullptr;
    bool quitConfirmed_ = false;
};

} // namespace orvane::setup
