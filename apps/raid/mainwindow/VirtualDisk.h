#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QProcess;

namespace orvane {

// One array served read-only by raid-mount, a child of this program, on a folder only the
// user can reach: $XDG_RUNTIME_DIR/orvane/view-N when the runtime folder is the user's own,
// else a fresh folder made by mkdtemp in the temporary folder. It lives until Unmount or its
// own end.
class VirtualDisk {
public:
    VirtualDisk();
    VirtualDisk(const VirtualDisk&) = delete;
    VirtualDisk& operator=(const VirtualDisk&) = delete;
    ~VirtualDisk(); // unmounts

    // Makes the folder, starts program with arguments and the folder, and waits until the
    // folder serves volume.img. The descriptors in inherited (the members, opened and checked
    // by the caller, which the arguments name as /proc/self/fd/N) are handed to the program
    // and to it alone. Returns an empty string, or why the disk could not be opened (nothing
    // is left mounted and the folder is gone then).
    QString Mount(const QString& program, const QStringList& arguments,
                  const std::vector<int>& inherited = {});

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
