#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class LowSpaceDialog;
}

namespace orvane {

// "Not enough space": shown by the output choice when the chosen file's folder has no room
// for a fragment. Yes (the default button) means choose again; Cancel, Esc and the close box
// mean give up.
//
// The answer is recorded when the dialog ends through either button's command, and the caller
// reads ChoseAgain() rather than the modal result: a dialog ended any other way counts as
// giving up.
class LowSpaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit LowSpaceDialog(QWidget* parent = nullptr);
    ~LowSpaceDialog() override;

    bool ChoseAgain() const { return choseAgain_; }

    void accept() override; // Yes, Enter
    void reject() override; // Cancel, Esc, the close box

private:
    std::unique_ptr<Ui::LowSpaceDialog> ui;
    bool choseAgain_ = false;
};

} // namespace orvane
