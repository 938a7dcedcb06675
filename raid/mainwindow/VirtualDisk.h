#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QProcess;

namespace orvane {

// One array served read-only by raid-mount, a child of this program, on a folder of the
// user's runtime folder ($XDG_RUNTIME_DIR/orvane/view-N, only the user's). It lives until
// Unmount or its own end.
class VirtualDisk {
public:
    VirtualDisk();
    VirtualDisk(const VirtualDisk&) = delete;
    VirtualDisk& operator=(const VirtualDisk&) = delete;
    ~VirtualDisk(); // unmounts

    // Makes the folder, starts program with arguments and the folder, and waits until the
    // folder serves volume.img. Returns an empty string, or why the disk could not be opened
    // (nothing is left mounted and the folder is gone then).
    QString Mount(const QString& program, const QStringList& arguments);

    // Ends raid-mount (SIGINT; fusermount3 -u when it does not end) and removes the folder.
    void Unmount();

    bool Mounted() const { return child_ != nullptr; }
    const QString& Folder() const { return folder_; }

private:
    QString MakeFolder();
    void RemoveFolder();

    std::unique_ptr<QProcess> child_;
    QString folder_;
};

} // namespace orvane
