#include "orvane/output/LostSectorList.h"

#include "orvane/posix/WriteAll.h"

#include <cerrno>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace orvane {

bool LostSectorList::Open(const std::string& path, const MemberStorage& members,
                          const Files& notThese) {
    path_ = path;
    problem_.clear();
    // Only a regular file: a FIFO would hand the list to whoever reads it, or hold the job.
    posix::OutputRules rules;
    rules.checkFolder = [&](int folderFd, const struct stat& folder) {
        return members.Check(folderFd, folder, path).refusal;
    };
    opened_ = posix::OpenOutputFile(path, rules);
    if (!opened_.IsOpen()) {
        problem_ = opened_.Problem();
        return false;
    }
    identity_ = posix::IdentityOf(opened_.info);
    for (const auto& [identity, name] : notThese) {
        if (identity == identity_)
            problem_ = "it is " + name;
    }
    if (problem_.empty())
        problem_ = members.Check(opened_.fd.Get(), opened_.info, path).refusal;
    if (!problem_.empty()) {
        Discard();
        return false;
    }
    if (S_ISREG(opened_.info.st_mode) && ::flock(opened_.fd.Get(), LOCK_EX | LOCK_NB) != 0 &&
        errno == EWOULDBLOCK) {
        // Another program holds it, whoever made it: it is left alone.
        problem_ = "another program is writing it";
        opened_.fd.Reset();
        return false;
    }
    return true;
}

bool LostSectorList::Write(const std::vector<SectorRange>& ranges) {
    if (!opened_.IsOpen())
        return false;
    std::string text;
    for (const SectorRange& range : ranges)
        text += std::to_string(range.start) + " " + std::to_string(range.count) + "\n";
    return WriteText(text);
}

bool LostSectorList::WriteText(const std::string& text) {
    if (!opened_.IsOpen())
        return false;
    int error = posix::ClearOutputFile(opened_);
    if (error == 0)
        error = posix::WriteAll(opened_.fd.Get(), text.data(), text.size());
    const int closeError = opened_.fd.Close();
    if (error == 0)
        error = closeError;
    if (error != 0)
        problem_ = std::system_category().message(error);
    return error == 0;
}

void LostSectorList::Discard() {
    if (!opened_.IsOpen())
        return;
    // Still open while the name is checked, so that no other file can have its inode number.
    if (opened_.created) {
        struct stat info {};
        if (::lstat(path_.c_str(), &info) == 0 && posix::IdentityOf(info) == identity_)
            ::unlink(path_.c_str());
    }
    opened_.fd.Reset();
}

} // namespace orvane
