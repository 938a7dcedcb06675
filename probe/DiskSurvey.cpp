/*
 * Lists candidate disks from two sources: block devices found under a sysfs-style block folder,
 * and image files in one folder. Both walk FolderEntries, which returns names in NaturalLess
 * order, so "disk2" comes before "disk10". Each source keeps only entries with a nonzero size and
 * fills a SurveyedDisk with a path, a model, the size in bytes and a kind (Fixed, Removable or
 * Image). The helpers read one-line attribute files; missing or malformed text ends up as empty
 * text or as 0.
 */
#include "DiskSurvey.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace orvane::probe {
namespace {

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Trim(const std::string& text) {
    const auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    // Both ends are searched separately. For all-blank text, first ends up past last, and the
    // empty string is returned.
    return first < last ? std::string(first, last) : std::string();
}

std::uint64_t ReadNumber(const std::string& path) {
    const std::string text = Trim(ReadTextFile(path));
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
    // Sorting makes the survey's order independent of the order in which readdir returns entries.
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasImageExtension(const std::string& name) {
    // The extension is what follows the last dot, compared without regard to case: "Disk.IMG"
    // counts, "disk.img.gz" does not.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == "img" || extension == "dd" || extension == "raw" || extension == "bin";
}

} // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        // Two digit runs that meet at the same place are compared as whole numbers, so "disk2"
        // sorts before "disk10".
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            // Compare the runs as numbers: without leading zeros, the longer run is larger.
            std::size_t startA = i, startB = j;
            // Leading zeros are skipped, but the last digit is kept, so "000" compares as "0".
            while (startA + 1 < endA && a[startA] == '0')
                ++startA;
            while (startB + 1 < endB && b[startB] == '0')
                ++startB;
            if (endA - startA != endB - startB)
                return endA - startA < endB - startB;
            // Runs of equal length compare digit by digit as text, which for equal lengths matches
            // numeric order.
            if (const int order = a.compare(startA, endA - startA, b, startB, endB - startB))
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        // Outside digit runs, bytes compare as unsigned values, so bytes above 127 sort after
        // ASCII.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // When one name runs out first, the one with less left over is smaller: "disk" comes before
    // "disk1".
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    // For "disk01" and "disk1" nothing is left over, and plain comparison puts "disk01" first,
    // since '0' is less than '1'.
    return a < b; // equal as numbers ("disk01", "disk1"): keep a total order
}

std::vector<SurveyedDisk> SurveyBlockDevices(const std::string& sysBlockFolder,
                                             const std::string& devFolder) {
    std::vector<SurveyedDisk> disks;
    for (const std::string& name : FolderEntries(sysBlockFolder)) {
        // ram and zram devices are skipped, as are devices whose hidden attribute reads 1.
        if (StartsWith(name, "ram") || StartsWith(name, "zram"))
            continue;
        const std::string sys = sysBlockFolder + "/" + name;
        if (Trim(ReadTextFile(sys + "/hidden")) == "1")
            continue;
        // "size" counts 512-byte units whatever the device's own sector size.
        const std::uint64_t sizeBytes = ReadNumber(sys + "/size") * 512;
        // This zero also covers a missing or unreadable size file, because ReadNumber gives 0
        // then.
        if (sizeBytes == 0)
            continue;

        std::string model;
        // A loop device with no backing file is skipped. An attached one is named by its file:
        // backing "/srv/a.img" gives model "a.img".
        if (StartsWith(name, "loop")) {
            const std::string backing = Trim(ReadTextFile(sys + "/loop/backing_file"));
            if (backing.empty())
                continue;
            model = BaseName(backing);
        } else {
            model = Trim(ReadTextFile(sys + "/device/model"));
        }
        // With no model text, the kernel name, such as "sda", is used as the model.
        if (model.empty())
            model = name;

        // Sysfs writes "/" in a device name as "!" (cciss!c0d0 is /dev/cciss/c0d0).
        std::string devName = name;
        std::replace(devName.begin(), devName.end(), '!', '/');
        const bool removable = Trim(ReadTextFile(sys + "/removable")) == "1";
        // The path joins devFolder with the translated name. The kind is Removable when the
        // removable attribute reads 1, else Fixed.
        disks.push_back(
            {devFolder + "/" + devName, model, sizeBytes, removable ? "Removable" : "Fixed"});
    }
    return disks;
}

std::vector<SurveyedDisk> SurveyImageFolder(const std::string& folder) {
    std::vector<SurveyedDisk> disks;
    // An empty folder name gives an empty list without touching the file system.
    if (folder.empty())
        return disks;
    for (const std::string& name : FolderEntries(folder)) {
        // Dot-files are skipped even when they have an image extension.
        if (name.front() == '.' || !HasImageExtension(name))
            continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        // stat follows symbolic links, so a link to an image file is listed under the link's own
        // path. Folders, devices and empty files are left out.
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
            continue;
        // The file name serves as the model, and the byte length as the size.
        disks.push_back({path, name, static_cast<std::uint64_t>(info.st_size), "Image"});
    }
    return disks;
}

} // namespace orvane::probe
