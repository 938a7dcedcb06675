/*
 * Finds disks from two sources: sysfs block entries, read only as text files, and image files in
 * one folder that the invoking user may read. Both listings go through FolderEntries, which sorts
 * names with NaturalLess. Missing or malformed sysfs files read as empty text or zero, which drops
 * or defaults a device rather than failing. InvokingUser and InvokingUserMayRead decide whose
 * rights apply when the process runs as root for someone else.
 */
#include "DiskSurvey.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvane::probe {
namespace {

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    // A file that cannot be opened inserts nothing, so the result is empty text.
    text << in.rdbuf();
    return text.str();
}

std::string Trim(const std::string& text) {
    const auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

std::uint64_t ReadNumber(const std::string& path) {
    const std::string text = Trim(ReadTextFile(path));
    // Only plain digits pass: "-1" or "12 34" give 0 rather than a partial parse, and stoull's
    // out-of-range throw also becomes 0.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    try {
        return std::stoull(text);
    } catch (...) {
        return 0;
    }
}

bool StartsWith(const std::string& text, const char* prefix) {
    // rfind starting at position 0 can only match at the start, so this tests the prefix without
    // scanning further.
    return text.rfind(prefix, 0) == 0;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    // The natural order puts "disk9.img" before "disk10.img".
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A block device's number from its sysfs "dev" file ("8:16").
std::optional<DeviceIdentity> BlockIdentity(const std::string& sysFolder) {
    unsigned long major = 0, minor = 0;
    char end = 0;
    // %c catches trailing text: "8:16" gives 2 conversions and is accepted, "8:16x" gives 3 and
    // "8" gives 1, and both of those are refused.
    if (std::sscanf(Trim(ReadTextFile(sysFolder + "/dev")).c_str(), "%lu:%lu%c", &major, &minor,
                    &end) != 2)
        return std::nullopt;
    DeviceIdentity identity;
    identity.kind = DeviceIdentity::Kind::Block;
    identity.major = major;
    identity.minor = minor;
    return identity;
}

std::optional<uid_t> UserIdFrom(const char* variable) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    // This refuses trailing junk, overflow (errno set), and 4294967295, which as a uid_t equals
    // (uid_t)-1.
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFEul)
        return std::nullopt;
    return static_cast<uid_t>(value);
}

bool HasImageExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // Case is folded and only the text after the last dot counts: "DISK.IMG" matches,
    // "disk.img.gz" does not.
    return extension == "img" || extension == "dd" || extension == "raw" || extension == "bin";
}

} // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            // Compare the runs as numbers: without leading zeros, the longer run is larger.
            std::size_t startA = i, startB = j;
            // Leading zeros are skipped but one digit is kept, so "000" compares as "0".
            while (startA + 1 < endA && a[startA] == '0')
                ++startA;
            while (startB + 1 < endB && b[startB] == '0')
                ++startB;
            // Example: "loop10" against "loop2" compares runs "10" and "2"; the shorter run is
            // smaller, so loop2 comes first.
            if (endA - startA != endB - startB)
                return endA - startA < endB - startB;
            if (const int order = a.compare(startA, endA - startA, b, startB, endB - startB))
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // Equal up to the end of one name, the shorter remainder sorts first: "sd" before "sda".
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b; // equal as numbers ("disk01", "disk1"): keep a total order
}

std::vector<SurveyedDisk> SurveyBlockDevices(const std::string& sysBlockFolder,
                                             const std::string& devFolder) {
    std::vector<SurveyedDisk> disks;
    for (const std::string& name : FolderEntries(sysBlockFolder)) {
        if (StartsWith(name, "ram") || StartsWith(name, "zram"))
            continue;
        const std::string sys = sysBlockFolder + "/" + name;
        if (Trim(ReadTextFile(sys + "/hidden")) == "1")
            continue;
        // "size" counts 512-byte units whatever the device's own sector size.
        const std::uint64_t sizeBytes = ReadNumber(sys + "/size") * 512;
        // This also drops devices whose size file is missing or not a plain number, since
        // ReadNumber gives 0 for those.
        if (sizeBytes == 0)
            continue;

        std::string model;
        if (StartsWith(name, "loop")) {
            const std::string backing = Trim(ReadTextFile(sys + "/loop/backing_file"));
            // A loop device with no backing file is not attached and is skipped.
            if (backing.empty())
                continue;
            model = BaseName(backing);
        } else {
            model = Trim(ReadTextFile(sys + "/device/model"));
        }
        if (model.empty())
            model = name;

        // Sysfs writes "/" in a device name as "!" (cciss!c0d0 is /dev/cciss/c0d0).
        std::string devName = name;
        // The device path is built from the name alone; whether it exists under devFolder is not
        // checked.
        std::replace(devName.begin(), devName.end(), '!', '/');
        const bool removable = Trim(ReadTextFile(sys + "/removable")) == "1";
        disks.push_back({devFolder + "/" + devName, model, sizeBytes,
                         removable ? "Removable" : "Fixed", BlockIdentity(sys)});
    }
    return disks;
}

std::vector<SurveyedDisk> SurveyImageFolder(const std::string& folder, const ReadCheck& mayRead) {
    std::vector<SurveyedDisk> disks;
    if (folder.empty())
        return disks;
    for (const std::string& name : FolderEntries(folder)) {
        // Entries are never empty (readdir names), so front() has a character; a leading dot marks
        // a hidden file.
        if (name.front() == '.' || !HasImageExtension(name))
            continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        // stat follows links, so a link to a regular file passes, and its size and identity are
        // those of the target.
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
            continue;
        // The read check comes last, after the cheap stat tests, because it may fork a process.
        if (!mayRead(path))
            continue;
        disks.push_back({path, name, static_cast<std::uint64_t>(info.st_size), "Image",
                         DeviceIdentity::Of(info)});
    }
    return disks;
}

uid_t InvokingUser() {
    // The sudo and pkexec variables count only when running as root; otherwise the real uid
    // decides.
    if (::geteuid() == 0) {
        for (const char* variable : {"SUDO_UID", "PKEXEC_UID"}) {
            if (const std::optional<uid_t> user = UserIdFrom(variable))
                return *user;
        }
    }
    return ::getuid();
}

bool InvokingUserMayRead(const std::string& path) {
    const uid_t user = InvokingUser();
    // When the user is the one already running, no change of identity is needed.
    if (user == ::geteuid())
        return ::access(path.c_str(), R_OK) == 0;
    // Another user's rights are only known to the kernel: a child takes that user's identity
    // (groups included) and tries to open the file. O_NONBLOCK: a FIFO swapped in meanwhile
    // must not hang the child.
    const passwd* account = ::getpwuid(user);
    // With no account entry, the group falls back to the uid number and the supplementary list
    // ends up empty.
    const gid_t group = account ? account->pw_gid : static_cast<gid_t>(user);
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    // getgrouplist returns -1 when 64 slots are too few and sets count to the size needed; the
    // second call fills the enlarged list.
    if (account != nullptr && ::getgrouplist(account->pw_name, group, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        ::getgrouplist(account->pw_name, group, groups.data(), &count);
    }
    // This trims the list to the entries actually filled.
    groups.resize(account != nullptr ? static_cast<std::size_t>(std::max(count, 0)) : 0);

    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Groups and gid are set before setuid, because once root is dropped the child could no
        // longer change them. Any failure exits 1, which counts as unreadable.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(group) != 0 ||
            ::setuid(user) != 0)
            ::_exit(1);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    // The wait is retried when a signal interrupts it, so an interrupt is not read as a failure.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A failed fork, a child killed by a signal, or a non-zero exit all count as not readable.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace orvane::probe
