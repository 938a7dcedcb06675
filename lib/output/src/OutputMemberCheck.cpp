/*
 * Decides whether an output path or open file lies on storage that an array member uses. Each side
 * is a footprint of units it is and units under it. Touches looks for overlapping units.
 * MemberStorage works out the members' footprints once, then compares each output with every
 * present member. It returns a refusal when they meet or cannot be checked, and a warning when
 * storage under one of them is not known to the system.
 */
#include "orvane/output/OutputMemberCheck.h"

#include "orvane/posix/ShownText.h"

#include <utility>

namespace orvane {
namespace {

using Units = std::vector<StorageUnit>;

// Returns the first unit of a that overlaps a unit of b, with the unit it met in *inB; the search
// runs through a, and for each unit of a through b.
const StorageUnit* FirstMeeting(const Units& a, const Units& b, const StorageUnit** inB) {
    for (const StorageUnit& x : a) {
        for (const StorageUnit& y : b) {
            if (x.Overlaps(y)) {
                *inB = &y;
                return &x;
            }
        }
    }
    return nullptr;
}

} // namespace

// Three pairings are tried: writer against other, writer against what lies under the other, and
// what lies under the writer against the other; two units that are both only underneath do not
// count.
bool Touches(const StorageFootprint& writer, const StorageFootprint& other,
             const StorageUnit** where, const StorageUnit** whereOther) {
    const StorageUnit* inOther = nullptr;
    const StorageUnit* inWriter = FirstMeeting(writer.is, other.is, &inOther);
    if (inWriter == nullptr)
        inWriter = FirstMeeting(writer.is, other.under, &inOther);
    if (inWriter == nullptr)
        inWriter = FirstMeeting(writer.under, other.is, &inOther);
    if (inWriter == nullptr)
        return false;
    if (where != nullptr)
        *where = inWriter;
    if (whereOther != nullptr)
        *whereOther = inOther;
    return true;
}

MemberStorage::MemberStorage(std::vector<std::string> memberPaths)
    : paths_(std::move(memberPaths)) {
    for (const std::string& path : paths_)
        members_.push_back(FootprintOfPath(path));
}

MemberCheck MemberStorage::Check(int fd, const struct stat& info,
                                 const std::string& outputPath) const {
    return Compare(FootprintOf(fd, info, outputPath), outputPath);
}

MemberCheck MemberStorage::CheckPath(const std::string& outputPath) const {
    return Compare(FootprintOfPath(outputPath), outputPath);
}

MemberCheck MemberStorage::Compare(const StorageFootprint& output,
                                   const std::string& outputPath) const {
    MemberCheck check;
    // An output that cannot be fully described is refused, not assumed to be apart.
    if (!output.unknown.empty()) {
        check.refusal = "it cannot be checked against the members: " + output.unknown;
        return check;
    }
    bool outputIsDevice = false;
    for (const StorageUnit& unit : output.is)
        outputIsDevice = outputIsDevice || unit.kind == StorageUnit::Kind::Block;
    for (std::size_t slot = 0; slot < paths_.size(); ++slot) {
        // Blank slots have no member to protect.
        if (paths_[slot].empty())
            continue;
        const std::string name =
            "member " + std::to_string(slot + 1) + " (" + posix::ShownName(paths_[slot]) + ")";
        const StorageFootprint& member = members_[slot];
        if (!member.unknown.empty()) {
            check.refusal = "it cannot be checked against " + name + ": " + member.unknown;
            return check;
        }
        const StorageUnit* out = nullptr;
        const StorageUnit* in = nullptr;
        if (Touches(output, member, &out, &in)) {
            // The very same file or device, not merely part of the same storage.
            const bool itself = !output.is.empty() && !member.is.empty() &&
                                out == &output.is.front() && in == &member.is.front() &&
                                out->first == in->first && out->end == in->end;
            if (itself) {
                check.refusal = "it is " + name + " itself; writing it would destroy the member";
                return check;
            }
            // Only the ways of reaching the shared storage that differ from the two given paths
            // are added, so the message shows what links them.
            std::string detail;
            for (const std::string& how : {out->how, in->how}) {
                if (how != outputPath && how != paths_[slot])
                    detail += (detail.empty() ? ": " : "; ") + how;
            }
            check.refusal =
                "it shares storage with " + name + detail + "; writing it would destroy the member";
            return check;
        }
        // A device output could hold a member whose storage is unmapped; only the first such
        // member is named.
        if (outputIsDevice && check.unchecked.empty() && !member.unmapped.empty()) {
            check.unchecked = "Could not check whether the output " + outputPath + " holds " +
                              name + ": the storage under " + member.unmapped.front() +
                              " is not known to this system";
        }
    }
    // An unmapped output replaces any member warning.
    if (!output.unmapped.empty()) {
        check.unchecked = "Could not check whether the output " + outputPath +
                          " lies on a member: the storage under " + output.unmapped.front() +
                          " is not known to this system";
    }
    return check;
}

std::string CheckOutputIsNotMember(const std::string& outputPath,
                                   const std::vector<std::string>& memberPaths) {
    // Builds the members' footprints for this one check; a refusal is prefixed with the output
    // path.
    const std::string refusal = MemberStorage(memberPaths).CheckPath(outputPath).refusal;
    return refusal.empty() ? refusal : outputPath + ": " + refusal;
}

} // namespace orvane
