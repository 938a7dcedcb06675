#pragma once

#include "orvane/output/DestinationPolicy.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The answers of a program without windows (the command line): when a destination cannot
// take the next fragment, the writing goes on in the next folder of a list given up front
// (--spill); when the list is used up, the writer stops there with the fragments written so
// far. Folders are never created; a listed name that is not a folder is reported and
// skipped. Every problem the writer reports becomes one line (title, path and reason joined
// by ": "), as does every change of folder.
//
// Usage with the writer, for fragments of N bytes spilling into /mnt/b and then /mnt/c:
//   SpillFolders spill({"/mnt/b", "/mnt/c"}, report);
//   ArrangementWriter writer(job, spill, WriterSettings::ForFragmentBytes(N));
class SpillFolders final : public DestinationPolicy {
public:
    using Say = std::function<void(const std::string& line)>;

    SpillFolders(std::vector<std::string> folders, Say say);

    std::optional<std::string> NextFolder(const BlockedDestination& blocked) override;
    void Report(const WriterProblem& problem) override;

    // An earlier run of the job wrote fragments in these folders: the list goes on after
    // the last of them it holds.
    void UsedAlready(const std::vector<std::string>& folders);

    // Folders of the list not handed out yet.
    std::size_t FoldersLeft() const { return folders_.size() - next_; }

    // The destination the writer was last blocked at, when it was.
    const std::optional<BlockedDestination>& LastBlocked() const { return lastBlocked_; }

private:
    std::vector<std::string> folders_;
    std::size_t next_ = 0;
    Say say_;
    std::optional<BlockedDestination> lastBlocked_;
};

} // namespace orvane
