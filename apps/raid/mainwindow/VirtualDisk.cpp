#include "VirtualDisk.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

constexpr int kMountWaitMilliseconds = 30000;
constexpr int kEndWaitMilliseconds = 5000;

QString LastLine(const QByteArray& output) {
    const QStringList lines =
        QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.back().trimmed();
}

// A folder that is ours alone: made here with 0700, or there already as a real folder (not a
// link) that belongs to this user and lets no one else in.
bool OwnFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    return ::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// A real folder (not a link) of this user that no one else can write.
bool PrivateFolder(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

} // namespace

VirtualDisk::VirtualDisk() = default;

VirtualDisk::~VirtualDisk() {
    Unmount();
}

QString VirtualDisk::MakeFolder() {
    // The runtime folder is the user's alone (the login made it, mode 0700), unless it is not:
    // one carried over by sudo from the user who called it belongs to that user.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && PrivateFolder(runtime)) {
        const QString base = runtime + QStringLiteral("/orvane");
        if (OwnFolder(base)) {
            for (int n = 1; n < 1000; ++n) {
                const QString folder = base + QStringLiteral("/view-%1").arg(n);
                const QByteArray name = QFile::encodeName(folder);
                if (::mkdir(name.constData(), 0700) == 0)
                    return folder;
                if (errno != EEXIST)
                    break;
            }
        }
    }
    // In the shared temporary folder any fixed name may already be another user's folder or
    // link: the folder gets a fresh name no one can have taken (mkdtemp, mode 0700).
    QByteArray pattern =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/orvane-view-XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr)
        return QString();
    return QFile::decodeName(pattern);
}

void VirtualDisk::RemoveFolder() {
    if (!folder_.isEmpty())
        ::rmdir(QFile::encodeName(folder_).constData());
    folder_.clear();
}

QString VirtualDisk::Mount(const QString& program, const QStringList& arguments,
                           const std::vector<int>& inherited) {
    Unmount();
    folder_ = MakeFolder();
    if (folder_.isEmpty())
        return QStringLiteral("No folder of your own could be made for the virtual disk under "
                              "%1.")
            .arg(QDir::tempPath());
    child_ = std::make_unique<QProcess>();
    child_->setProgram(program);
    child_->setArguments(arguments + QStringList{folder_});
    child_->setProcessChannelMode(QProcess::SeparateChannels);
    // The members reach raid-mount as the very files checked: their descriptors stay open
    // across its exec (only in this child), and it opens /proc/self/fd/N, never a path.
    child_->setChildProcessModifier([inherited] {
        for (const int fd : inherited)
            ::fcntl(fd, F_SETFD, 0);
    });
    child_->start(QIODevice::ReadOnly);
    if (!child_->waitForStarted(kEndWaitMilliseconds)) {
        const QString why = child_->errorString();
        child_.reset();
        RemoveFolder();
        return QStringLiteral("%1 could not be started: %2").arg(program, why);
    }
    const QString volume = folder_ + QStringLiteral("/volume.img");
    QDeadlineTimer deadline(kMountWaitMilliseconds);
    while (!deadline.hasExpired()) {
        if (child_->state() == QProcess::NotRunning || child_->waitForFinished(50)) {
            QString line = LastLine(child_->readAllStandardError());
            if (line.isEmpty())
                line = QStringLiteral("raid-mount ended with status %1.").arg(child_->exitCode());
            child_.reset();
            RemoveFolder();
            return QStringLiteral("The virtual disk could not be opened:\n%1").arg(line);
        }
        if (QFileInfo::exists(volume))
            return QString();
    }
    Unmount();
    return QStringLiteral("The virtual disk could not be opened: raid-mount did not serve it "
                          "within %1 seconds.")
        .arg(kMountWaitMilliseconds / 1000);
}

void VirtualDisk::Unmount() {
    if (child_ && child_->state() != QProcess::NotRunning) {
        // As Ctrl-C: raid-mount unmounts and ends. A volume still in use keeps it serving;
        // then the mount is taken away (lazily, once the last user lets go) and the server
        // ended.
        ::kill(static_cast<pid_t>(child_->processId()), SIGINT);
        if (!child_->waitForFinished(kEndWaitMilliseconds)) {
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), folder_});
            if (!child_->waitForFinished(kEndWaitMilliseconds)) {
                QProcess::execute(QStringLiteral("fusermount3"),
                                  {QStringLiteral("-u"), QStringLiteral("-z"), folder_});
                child_->kill();
                child_->waitForFinished(kEndWaitMilliseconds);
            }
        }
    }
    child_.reset();
    RemoveFolder();
}

} // namespace orvane
