/*
 * Keeps a registry-like store as INI files through QSettings, one file name per Root in each of
 * two store folders. A key path becomes a settings group by turning backslashes into slashes, and
 * a key exists when its group holds at least one entry. A read first picks a file (the user's when
 * the key is there, else the machine's) and opens it afresh. Every write goes to the user's file,
 * after its folder is made, and ends with a sync whose status is the result.
 */
#include "Store.h"

#include "Folders.h"

#include <QDir>
#include <QSettings>
#include <QString>

namespace orvane::store {
namespace {

// A created key that holds no value yet is remembered by this marker value, since an INI
// file keeps no empty sections.
const QString kKeyMarker = QStringLiteral(".key");

QString FileName(Root root) {
    switch (root) {
    case Root::ClassesRoot:
        return QStringLiteral("classes.ini");
    case Root::LocalMachine:
        return QStringLiteral("machine.ini");
    case Root::CurrentUser:
        return QStringLiteral("user.ini");
    }
    // Reached only for a value outside the three roots; the empty name then leaves a path ending
    // in the folder's slash.
    return {};
}

QString UserFile(Root root) {
    return QString::fromStdString(folders::UserStoreFolder()) + '/' + FileName(root);
}

QString MachineFile(Root root) {
    return QString::fromStdString(folders::MachineStoreFolder()) + '/' + FileName(root);
}

// "OV Windows\Model" becomes the settings group "OV Windows/Model".
QString GroupOf(const std::string& key) {
    QString group = QString::fromStdString(key);
    group.replace('\\', '/');
    // Trailing separators are dropped, so "A\B\" and "A\B" name the same group.
    while (group.endsWith('/'))
        group.chop(1);
    return group;
}

bool KeyExistsIn(const QString& file, const QString& group) {
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return false;
    settings.beginGroup(group);
    // allKeys includes the keys of subgroups. A parent whose only content is a subkey therefore
    // counts as existing, which is how CreateKey's parents come to exist.
    return !settings.allKeys().isEmpty();
}

// The file a read of the key goes to: the user's store when the key exists there, else the
// machine's store.
QString ReadFile(Root root, const QString& group) {
    const QString user = UserFile(root);
    // When both folders give the same file there is nothing to choose. Otherwise the user's file
    // wins whenever it holds the key, even if the value asked for sits only in the machine's file.
    if (user == MachineFile(root) || KeyExistsIn(user, group))
        return user;
    return MachineFile(root);
}

bool Commit(QSettings& settings) {
    // sync writes the pending changes out; its status tells whether the file could be written.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool PrepareUserStore() {
    // mkpath also succeeds when the folder already exists.
    return QDir().mkpath(QString::fromStdString(folders::UserStoreFolder()));
}

} // namespace

std::optional<std::string> ReadValue(Root root, const std::string& key, const std::string& name) {
    const QString group = GroupOf(key);
    QSettings settings(ReadFile(root, group), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return std::nullopt;
    // A value lives under its group as group/name: key "OV Windows\Model" with name "Disk3"
    // becomes "OV Windows/Model/Disk3".
    const QString path = group + '/' + QString::fromStdString(name);
    if (!settings.contains(path))
        return std::nullopt;
    return settings.value(path).toString().toStdString();
}

bool KeyExists(Root root, const std::string& key) {
    const QString group = GroupOf(key);
    return KeyExistsIn(ReadFile(root, group), group);
}

bool CreateKey(Root root, const std::string& key) {
    if (!PrepareUserStore())
        return false;
    QSettings settings(UserFile(root), QSettings::IniFormat);
    const QString group = GroupOf(key);
    settings.beginGroup(group);
    // Only the user's file is looked at. The marker goes in only when the group is empty there, so
    // existing values are untouched. A key held only by the machine's file gets a marker here, and
    // later reads of it go to the user's file.
    const bool empty = settings.allKeys().isEmpty();
    settings.endGroup();
    if (empty)
        settings.setValue(group + '/' + kKeyMarker, QString());
    return Commit(settings);
}

bool WriteString(Root root, const std::string& key, const std::string& name,
                 const std::string& value) {
    if (!PrepareUserStore())
        return false;
    QSettings settings(UserFile(root), QSettings::IniFormat);
    settings.setValue(GroupOf(key) + '/' + QString::fromStdString(name),
                      QString::fromStdString(value));
    return Commit(settings);
}

bool DeleteKeyTree(Root root, const std::string& key) {
    QSettings settings(UserFile(root), QSettings::IniFormat);
    // Only the user's file changes, so a key that the machine's file also holds is read from there
    // again afterwards.
    settings.remove(GroupOf(key));
    return Commit(settings);
}

} // namespace orvane::store
