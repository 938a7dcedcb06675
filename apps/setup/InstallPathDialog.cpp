#include "InstallPathDialog.h"

#include "BrowseEdit.h"
#include "InstallPaths.h"
#include "MadeFolders.h"
#include "MessageBinding.h"
#include "orvane/desktop/MessageBox.h"
#include "ui_InstallPathDialog.h"

#include <cerrno>

namespace orvane::setup {
namespace {

constexpr const char* kBrowseTitle = "Please specify a folder for Copying...";
constexpr const char* kCreateFailedText =
    "Unable to create directory. Select another path or use default path.";
// The blanks widen the box.
constexpr const char* kQuitQuestion = "Do you want to quit from Setup?                         ";
constexpr const char* kQuitCaption = "Setup for Orvane RAID 5";

// Makes path as one folder; its parent must exist. The program files folder is the one
// parent that setup makes itself: it always exists where the product comes from, while a
// fresh account here may not have ~/.local/opt yet.
bool MakeInstallFolder(const std::string& path) {
    const std::string parent = ParentFolder(path);
    if (parent == ProgramFilesDir() && !IsFolder(parent))
        MakeFolders(parent);
    return MakeFolder(path).empty();
}

} // namespace

InstallPathDialog::InstallPathDialog(MessageBinding& binding, std::string setupFolder,
                                     std::string proposedPath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::InstallPathDialog>()), binding_(binding),
      setupFolder_(std::move(setupFolder)), installPath_(std::move(proposedPath)) {
    ui_->setupUi(this);
    setFixedSize(size());
    // Ids 1 and 2 of a dialog: OK and cancel.
    connect(ui_->nextButton, &QPushButton::clicked, this, &InstallPathDialog::accept);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &InstallPathDialog::reject);
}

InstallPathDialog::~InstallPathDialog() = default;

bool InstallPathDialog::Initialise() {
    browseEdit_ = BindBrowseEdit(this, QStringLiteral("pathChoiceEdit"), 0,
                                 QString::fromLatin1(kBrowseTitle));
    if (browseEdit_ != nullptr) {
        connect(browseEdit_, &BrowseEdit::InstallPathFormed, this,
                [this](const QString& path) { ShowInstallPath(path.toStdString()); });
    }
    ShowInstallPath(installPath_);

    const MessageBinding::BindResult bound = binding_.Bind(LibraryPathIn(setupFolder_));
    if (bound != MessageBinding::BindResult::Bound) {
        ShowMessageBox(BindFailureText(bound), BoxIcon::Error);
        return false;
    }
    ui_->nextButton->setFocus();
    return true;
}

void InstallPathDialog::ShowInstallPath(const std::string& path) {
    installPath_ = path;
    ui_->pathText->setText(QString::fromStdString(path));
}

void InstallPathDialog::accept() {
    // A path that exists but is not a folder cannot take the files; mkdir then fails with
    // EEXIST and the user hears about it like about any other folder that cannot be made.
    if (!IsFolder(installPath_) && !MakeInstallFolder(installPath_)) {
        ShowInstallPath(DefaultInstallPath());
        ShowMessageBox(kCreateFailedText, BoxIcon::Error);
        return;
    }
    QDialog::accept();
}

void InstallPathDialog::reject() {
    if (ShowMessageBox(kQuitQuestion, BoxIcon::Question, BoxButtons::YesNo, kQuitCaption) !=
        BoxAnswer::Yes)
        return;
    quitConfirmed_ = true;
    QDialog::reject();
}

} // namespace orvane::setup
