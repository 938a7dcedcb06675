/*
 * Turns surveyed disks into store values: NumberDisks filters them and makes their texts fit, and
 * RecordSurvey writes them. RecordSurvey writes paths and models as it receives them and numbers
 * disks by position, so the texts fit the inventory only after NumberDisks has run. Keys are
 * created one by one; the values go in a single WriteStrings call.
 */
#include "SurveyRecord.h"

#include "orvane/platform/InventoryKeys.h"
#include "orvane/platform/Store.h"
#include "orvane/platform/Utf8.h"

namespace orvane::probe {
namespace {

constexpr std::size_t kLongestText = 254;
constexpr std::uint64_t kHeads = 255;
constexpr std::uint64_t kSectorsPerTrack = 63;

// Invalid UTF-8 bytes (length 0) and single-byte control characters become "?". The loop stops
// before passing 254 bytes, so a multi-byte character is never split: 253 bytes followed by a
// 2-byte character stops at 253.
std::string FitText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        std::string piece = length ? text.substr(i, length) : "?";
        if (length == 1 && (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F))
            piece = "?";
        if (out.size() + piece.size() > kLongestText)
            break;
        out += piece;
        i += length ? length : 1;
    }
    return out;
}

} // namespace

std::vector<SurveyedDisk> NumberDisks(std::vector<SurveyedDisk> disks,
                                      std::vector<std::string>& leftOut) {
    std::vector<SurveyedDisk> numbered;
    for (SurveyedDisk& disk : disks) {
        // A path that FitText would change in any way is left out, since an altered path would
        // name a different device.
        if (disk.devicePath.size() > kLongestText || FitText(disk.devicePath) != disk.devicePath) {
            leftOut.push_back(disk.devicePath + ": the path does not fit the disk inventory");
            continue;
        }
        // Every disk after the last number is reported separately in leftOut.
        if (numbered.size() == std::size_t(kDiskNumberCount)) {
            leftOut.push_back(disk.devicePath + ": no disk number left (at most " +
                              std::to_string(kDiskNumberCount) + ")");
            continue;
        }
        disk.model = FitText(disk.model);
        if (disk.model.empty())
            disk.model = "?";
        numbered.push_back(std::move(disk));
    }
    return numbered;
}

bool RecordSurvey(const std::vector<SurveyedDisk>& disks, std::string& problem) {
    using store::Root;
    for (const char* key : {kInventoryKey, kCylinderKey, kHeadKey, kMediaTypeKey, kModelKey,
                            kSectorsPerTrackKey, kSizeKey, kDeviceKey, kIdentityKey}) {
        // The first key that cannot be created stops the loop, and the non-empty problem also
        // skips building the values.
        if (!store::CreateKey(Root::ClassesRoot, key)) {
            problem = "cannot create the key \"" + std::string(key) + "\"";
            break;
        }
    }
    std::vector<store::StoreValue> values;
    for (std::size_t n = 0; n < disks.size() && problem.empty(); ++n) {
        const SurveyedDisk& disk = disks[n];
        const std::string name = DiskValueName(int(n));
        // The divisor is 255 * 63 * 512 = 8225280, truncated: 1000204886016 bytes gives 121601
        // cylinders, and a disk under 8225280 bytes gives 0.
        const std::uint64_t cylinders = disk.sizeBytes / (kHeads * kSectorsPerTrack * 512);
        values.push_back({kInventoryKey, name, disk.devicePath});
        values.push_back({kModelKey, name, disk.model});
        values.push_back({kSizeKey, name, std::to_string(disk.sizeBytes)});
        values.push_back({kDeviceKey, name, disk.devicePath});
        if (disk.identity)
            values.push_back({kIdentityKey, name, disk.identity->ToText()});
        values.push_back({kMediaTypeKey, name, disk.mediaType});
        values.push_back({kCylinderKey, name, std::to_string(cylinders)});
        values.push_back({kHeadKey, name, std::to_string(kHeads)});
        values.push_back({kSectorsPerTrackKey, name, std::to_string(kSectorsPerTrack)});
    }
    // With no disks nothing is written, but the keys above still exist.
    if (problem.empty() && !values.empty() && !store::WriteStrings(Root::ClassesRoot, values))
        problem = "cannot write the disk inventory";
    if (problem.empty())
        return true;
    // The store's own explanation is added when it gives one.
    if (const std::string why = store::StoreProblem(Root::ClassesRoot); !why.empty())
        problem += ": " + why;
    return false;
}

} // namespace orvane::probe
