#pragma once

#include "orvane/assemble/ChunkSink.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace orvane::linearize {

// A one-line progress display on a terminal: bytes written, percent, rate and time left,
// redrawn at most ten times a second. Inactive (draws nothing) when not enabled.
class TerminalProgress final : public ProgressSink {
public:
    TerminalProgress(std::FILE* terminal, bool enabled, std::int64_t totalBytes);

    void ShowBytesCopied(std::int64_t bytesCopied) override;
    void ShowPercent(int percent) override { percent_ = percent; }
    // A member declared gone that the walk rebuilds from here on: one warning line.
    void ShowMemberGone(const GoneMember& member, bool rebuilt) override;

    // Clears the progress line, so that a message can take its place; the next figures are
    // drawn below the message.
    void ClearLine();

    // Draws the final figures and ends the line.
    void Close();

private:
    void Draw();

    std::FILE* terminal_;
    bool enabled_;
    std::int64_t totalBytes_;
    std::int64_t bytes_ = 0;
    int percent_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

// "1.50 GiB": binary units with two decimals, plain bytes below 1 KiB.
std::string HumanBytes(std::int64_t bytes);

} // namespace orvane::linearize
