#pragma once

#include "orvane/geometry/WalkReport.h"
#include "orvane/output/OutputMemberCheck.h"
#include "orvane/posix/FileIdentity.h"
#include "orvane/posix/OutputFile.h"

#include <string>
#include <utility>
#include <vector>

namespace orvane {

// The list of lost image sectors: one "start count" line per range, image sectors in decimal.
// Written by both programs, opened as every output is: never through a symbolic link, never
// onto a member or a file of the image, checked on the opened file before it changes, owner
// only (0600), locked against a second writer.
class LostSectorList {
public:
    using Files = std::vector<std::pair<posix::FileIdentity, std::string>>;

    // Opens path without emptying it. notThese: the files the image is written to, each with
    // the words that name it in a refusal ("fragment 1 of the image (/out/a.img)"). False
    // when refused or not opened; Problem() says why, and nothing at the path has changed.
    // Only a regular file takes the list (a device, FIFO or terminal is refused).
    bool Open(const std::string& path, const MemberStorage& members, const Files& notThese);

    // Empties the list and writes the ranges, then closes it. False when a step failed
    // (Problem() gives the system's reason).
    bool Write(const std::vector<SectorRange>& ranges);
    // The same with a text of the caller's (the consistency check's map of rows that disagree
    // is opened and written as this list is).
    bool WriteText(const std::string& text);

    // Closes without writing, and removes the file when Open created it.
    void Discard();

    const std::string& Path() const { return path_; }
    const posix::FileIdentity& Identity() const { return identity_; }
    const std::string& Problem() const { return problem_; }

private:
    std::string path_;
    posix::OpenedOutput opened_;
    posix::FileIdentity identity_;
    std::string problem_;
};

} // namespace orvane
