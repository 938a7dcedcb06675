/*
 * Draws a single self-overwriting progress line on a terminal stream. The copy reports its byte
 * count and percent, and the display redraws from those. ClearLine and Close let messages and the
 * final figures land on their own lines. The drawn_ flag records whether a partial line is on
 * screen, so clearing emits nothing otherwise.
 */
#include "TerminalProgress.h"

#include <string>

namespace orvane::linearize {

std::string HumanBytes(std::int64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    // Example: 1,610,612,736 bytes gives 1,572,864 KiB, then 1,536 MiB, then 1.5 GiB, printed
    // "1.50 GiB". The unit stops at PiB however large the count.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %s", value, kUnits[unit]);
    return text;
}

TerminalProgress::TerminalProgress(std::FILE* terminal, bool enabled, std::int64_t totalBytes)
    : terminal_(terminal), enabled_(enabled), totalBytes_(totalBytes),
      start_(std::chrono::steady_clock::now()), lastDraw_(start_) {}

void TerminalProgress::ShowBytesCopied(std::int64_t bytesCopied) {
    bytes_ = bytesCopied;
    // Looking at the clock every 64 chunks (512 KiB) keeps the cost out of the copy loop.
    if (!enabled_ || (bytesCopied & ((std::int64_t{64} << 13) - 1)) != 0) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ >= std::chrono::milliseconds(100)) {
        lastDraw_ = now;
        Draw();
    }
}

void TerminalProgress::Draw() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(bytes_) / seconds : 0;
    std::string left = "--:--";
    // Remaining seconds become h:mm:ss, so 3,725 s prints "1:02:05". With no rate yet, the time
    // stays "--:--".
    if (rate > 0 && totalBytes_ > bytes_) {
        const auto remaining = static_cast<long>(static_cast<double>(totalBytes_ - bytes_) / rate);
        char text[32];
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", remaining / 3600, remaining / 60 % 60,
                      remaining % 60);
        left = text;
    } else if (totalBytes_ <= bytes_) {
        left = "0:00:00";
    }
    constexpr int kWidth = 30;
    // A percent outside 0..100 is clamped for the bar; 50 fills 15 of the 30 cells.
    const int filled = percent_ < 0 ? 0 : percent_ > 100 ? kWidth : percent_ * kWidth / 100;
    std::fprintf(terminal_, "\r[%s%s] %3d%%  %s of %s  %s/s  %s left \x1b[K",
                 std::string(filled, '#').c_str(), std::string(kWidth - filled, '.').c_str(),
                 percent_, HumanBytes(bytes_).c_str(), HumanBytes(totalBytes_).c_str(),
                 HumanBytes(static_cast<std::int64_t>(rate)).c_str(), left.c_str());
    std::fflush(terminal_);
    drawn_ = true;
}

void TerminalProgress::ShowMemberGone(const GoneMember& member, bool rebuilt) {
    if (!rebuilt) {
        return; // the walk ends, and the program says why
    }
    // Clearing first keeps the warning from being appended to a half-drawn progress line.
    ClearLine();
    std::fprintf(terminal_,
                 "raid-linearize: warning: member %d (%s) is gone (%s): from image sector %llu "
                 "on, its blocks are rebuilt from the other members\n",
                 member.slot + 1, member.devicePath.c_str(), member.reason.c_str(),
                 static_cast<unsigned long long>(member.imageSector));
    std::fflush(terminal_);
}

void TerminalProgress::ClearLine() {
    if (enabled_ && drawn_) {
        std::fputs("\r\x1b[K", terminal_);
        drawn_ = false;
    }
}

void TerminalProgress::Close() {
    if (!enabled_) {
        return;
    }
    // Draws unconditionally, so the last figures show even if the throttle skipped them.
    Draw();
    std::fputc('\n', terminal_);
    std::fflush(terminal_);
}

} // namespace orvane::linearize
