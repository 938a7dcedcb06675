#include "FolderPicker.h"

#include "orvane/prompts/FolderCheck.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <vector>

namespace orvane {

FolderPicker::FolderPicker(const QString& caption, const QString& instruction,
                           const QString& initialFolder, UserPrompts& prompts, QWidget* parent)
    : QFileDialog(parent), prompts_(prompts), initialFolder_(initialFolder) {
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::ShowDirsOnly);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    setWindowTitle(caption);
    setLabelText(QFileDialog::Accept, QStringLiteral("OK"));

    nameEdit_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        for (QAbstractButton* button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                okButton_ = qobject_cast<QPushButton*>(button);
        }
    }
    PlaceInstruction(instruction);

    // The base class sets OK by its own rules (which refuse a folder that does not exist yet)
    // whenever something changes; this picker's rule decides instead, re-applied after every
    // change of the selection and whenever the base class touches the button.
    if (nameEdit_)
        connect(nameEdit_, &QLineEdit::textChanged, this, &FolderPicker::ApplyOkRule);
    connect(this, &QFileDialog::currentChanged, this, &FolderPicker::ApplyOkRule);
    connect(this, &QFileDialog::directoryEntered, this, &FolderPicker::ApplyOkRule);
    if (okButton_)
        okButton_->installEventFilter(this);
}

int FolderPicker::DoModal() {
    accepted_ = false;
    setDirectory(initialFolder_.isEmpty() ? QDir::currentPath() : initialFolder_);
    ApplyOkRule();
    exec();
    return accepted_ ? 1 : -1;
}

QString FolderPicker::Candidate() const {
    // Typed text that names another scheme's location is nothing this picker can take; the
    // base class would read it as a name inside the current folder.
    if (nameEdit_) {
        const QString typed = nameEdit_->text().trimmed();
        const QUrl url(typed);
        if (typed.contains(QStringLiteral("://")) ||
            (url.isValid() && url.scheme().size() > 1 && !url.isLocalFile()))
            return {};
    }
    const QString path = selectedFiles().value(0);
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return {};
    return QDir::cleanPath(path);
}

void FolderPicker::accept() {
    const QString path = Candidate();
    if (path.isEmpty())
        return;
    if (ValidateFolder(path.toStdString(), prompts_) != kFolderGood) {
        if (nameEdit_)
            nameEdit_->setFocus();
        return;
    }
    folder_ = path;
    accepted_ = true;
    QFileDialog::accept();
}

// The dialog's grid holds the look-in row, the browser, the name row and the filter row; the
// instruction goes above them all.
void FolderPicker::PlaceInstruction(const QString& instruction) {
    instruction_ = new QLabel(instruction, this);
    instruction_->setObjectName(QStringLiteral("instructionText"));
    instruction_->setWordWrap(true);
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid) {
        instruction_->hide();
        return;
    }
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> items;
    while (grid->count() > 0) {
        Placed placed{};
        grid->getItemPosition(0, &placed.row, &placed.column, &placed.rowSpan, &placed.columnSpan);
        placed.item = grid->takeAt(0);
        items.push_back(placed);
    }
    grid->addWidget(instruction_, 0, 0, 1, -1);
    for (const Placed& placed : items)
        grid->addItem(placed.item, placed.row + 1, placed.column, placed.rowSpan,
                      placed.columnSpan);
}

bool FolderPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == okButton_ && event->type() == QEvent::EnabledChange && !applyingOkRule_)
        ApplyOkRule();
    return QFileDialog::eventFilter(watched, event);
}

void FolderPicker::ApplyOkRule() {
    if (!okButton_)
        return;
    const bool enable = !Candidate().isEmpty();
    if (okButton_->isEnabled() == enable)
        return;
    applyingOkRule_ = true;
    okButton_->setEnabled(enable);
    applyingOkRule_ = false;
}

} // namespace orvane
