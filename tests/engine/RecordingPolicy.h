#pragma once

// Test answerer for the arrangement writer's destination questions: every problem it reports
// is kept, every "where next?" is answered from a list (nothing when it is used up).

#include "orvane/output/DestinationPolicy.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

class RecordingPolicy : public DestinationPolicy {
public:
    std::deque<std::string> folders;
    std::vector<BlockedDestination> blocked;
    std::vector<WriterProblem> problems;

    std::optional<std::string> NextFolder(const BlockedDestination& where) override {
        blocked.push_back(where);
        if (folders.empty())
            return std::nullopt;
        std::string folder = folders.front();
        folders.pop_front();
        return folder;
    }
    void Report(const WriterProblem& problem) override { problems.push_back(problem); }
};

} // namespace orvane::test
