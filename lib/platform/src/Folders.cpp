/*
 * Builds each product folder from an optional prefix and a per-user base. Prefix() is put as plain
 * text before an absolute path, so ORVANE_ROOT=/tmp/t turns /var/lib/orvane into
 * /tmp/t/var/lib/orvane. For root, the bases are fixed system paths and the home from the password
 * database. For other users, they come from HOME and the XDG variables, and each falls back on a
 * folder below the home.
 */
#include "orvane/platform/Folders.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace orvane::folders {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string PasswordHome() {
    // Looked up by effective user id; empty when the database has no entry or no home for it.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

std::string Home() {
    if (IsRootUser())
        return PasswordHome();
    std::string home = Env("HOME");
    // An unset or empty HOME falls back on the password database.
    return home.empty() ? PasswordHome() : home;
}

// An XDG base folder: for a user other than root the variable when it holds an absolute path,
// else the fallback below the home folder.
std::string XdgFolder(const char* variable, const char* homeRelative) {
    if (!IsRootUser()) {
        std::string value = Env(variable);
        if (!value.empty() && value.front() == '/')
            return value;
    }
    // A relative or empty variable is ignored and the fallback used: XDG_DATA_HOME=data gives the
    // home plus "/.local/share".
    return Home() + "/" + homeRelative;
}

std::string DataHome() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

// XDG_DESKTOP_DIR from user-dirs.dirs, with $HOME expanded, as xdg-user-dir reads it.
std::string XdgDesktopDir() {
    // A file that cannot be opened reads as no lines and leads straight to the fallbacks below.
    std::ifstream in(XdgFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        // Surrounding quotes are removed only when both ends have one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // Only a leading $HOME is expanded: "$HOME/Work" becomes Home() + "/Work".
        if (value.rfind("$HOME", 0) == 0)
            value = Home() + value.substr(5);
        // A relative result is skipped, and later lines are still searched.
        if (!value.empty() && value.front() == '/')
            return value;
    }
    // Without an entry in the file, xdg-user-dir falls back on the environment.
    if (!IsRootUser()) {
        if (std::string value = Env("XDG_DESKTOP_DIR"); !value.empty() && value.front() == '/')
            return value;
    }
    return Home() + "/Desktop";
}

} // namespace

std::string Prefix() {
    std::string prefix = Env("ORVANE_ROOT");
    if (prefix.empty())
        return prefix;
    // A relative root counts from the current folder, as any relative path does.
    if (prefix.front() != '/') {
        std::string current(PATH_MAX, '\0');
        // When the current folder cannot be found, the relative root is returned unchanged,
        // trailing separators included.
        if (getcwd(current.data(), current.size()) == nullptr)
            return prefix;
        // getcwd leaves a NUL-terminated path in the buffer, so the string is cut to that length.
        current.resize(current.find('\0'));
        prefix = current + "/" + prefix;
    }
    // Trailing separators are removed: from folder /work, ORVANE_ROOT=t/ gives /work/t. A root of
    // only slashes shrinks to "/", which means no prefix.
    while (prefix.size() > 1 && prefix.back() == '/')
        prefix.pop_back();
    return prefix == "/" ? "" : prefix;
}

bool IsRootUser() {
    return geteuid() == 0;
}

std::string MachineStoreFolder() {
    return Prefix() + "/var/lib/orvane";
}

std::string UserStoreFolder() {
    if (IsRootUser())
        return MachineStoreFolder();
    // The prefix goes before the whole XDG path: /tmp/t with XDG_STATE_HOME=/home/u/st gives
    // /tmp/t/home/u/st/orvane.
    return Prefix() + XdgFolder("XDG_STATE_HOME", ".local/state") + "/orvane";
}

std::string ProgramFilesFolder() {
    return Prefix() + (IsRootUser() ? std::string("/opt") : Home() + "/.local/opt");
}

std::string WindowsFolder() {
    return Prefix() +
           (IsRootUser() ? std::string("/usr/local/share/orvane") : DataHome() + "/orvane");
}

std::string SystemFolder() {
    return Prefix() +
           (IsRootUser() ? std::string("/usr/local/lib/orvane") : DataHome() + "/orvane/system");
}

std::string DesktopFolder() {
    return Prefix() + XdgDesktopDir();
}

std::string ProgramsFolder() {
    return Prefix() + (IsRootUser() ? std::string("/usr/local/share/applications")
                                    : DataHome() + "/applications");
}

std::string StartMenuFolder() {
    return ProgramsFolder();
}

} // namespace orvane::folders
