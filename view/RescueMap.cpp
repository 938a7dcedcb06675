/*
 * Records lost image sectors as merged ranges and writes them out as a ddrescue-style mapfile.
 * Open checks the output file against the member disks, clears it and writes the first map;
 * changed_ starts true, so that first write happens even with nothing lost. Add merges new ranges
 * into lost_ under the mutex. Flush rewrites the whole file from Text only when Add found
 * something new.
 */
#include "RescueMap.h"

#include "engine/ArrayGeometry.h"
#include "posix/WriteAll.h"

#include <cinttypes>
#include <cstdio>
#include <system_error>
#include <unistd.h>

namespace orvane::view {

namespace {

// Positions and sizes are byte counts in hexadecimal, at least eight digits wide.
std::string Line(std::uint64_t position, std::uint64_t size, char status) {
    char line[64];
    std::snprintf(line, sizeof line, "0x%08" PRIX64 "  0x%08" PRIX64 "  %c\n", position, size,
                  status);
    return line;
}

} // namespace

bool RescueMap::Open(const std::string& path, const MemberStorage& members,
                     std::uint64_t imageBytes) {
    imageBytes_ = imageBytes;
    opened_ = posix::OpenOutputFile(path, posix::OutputRules{});
    if (!opened_.IsOpen()) {
        problem_ = opened_.Problem();
        return false;
    }
    if (const MemberCheck check = members.Check(opened_.fd.Get(), opened_.info, path);
        !check.refusal.empty()) {
        problem_ = check.refusal;
        // Only a file this call created is removed again; an existing file is left in place.
        if (opened_.created)
            ::unlink(path.c_str());
        opened_.fd.Reset();
        return false;
    }
    if (const int error = posix::ClearOutputFile(opened_); error != 0) {
        problem_ = std::system_category().message(error);
        opened_.fd.Reset();
        return false;
    }
    return Flush();
}

bool RescueMap::Add(const std::vector<SectorRange>& lost) {
    const std::lock_guard lock(mutex_);
    bool added = false;
    for (const SectorRange& range : lost) {
        std::uint64_t start = range.start;
        // Example: with lost_ holding {10: 5}, adding start 15, count 3 finds that range as the
        // one before; it ends at 15, which touches start, so start becomes 10 and the result is
        // {10: 8}.
        std::uint64_t end = range.start + range.count;
        auto next = lost_.upper_bound(start);
        if (next != lost_.begin()) {
            const auto before = std::prev(next);
            if (before->first + before->second >= end)
                continue; // known already
            if (before->first + before->second >= start) {
                start = before->first;
                next = lost_.erase(before);
            }
        }
        // Every later range beginning at or before end is swallowed, and end grows to the furthest
        // end among them.
        while (next != lost_.end() && next->first <= end) {
            end = std::max(end, next->first + next->second);
            next = lost_.erase(next);
        }
        lost_.emplace(start, end - start);
        added = true;
    }
    changed_ = changed_ || added;
    return added;
}

std::string RescueMap::Text() const {
    std::string text = "# Mapfile. Created by raid-mount: lost sectors of the array's volume\n"
                       "# current_pos  current_status  current_pass\n"
                       "0x00000000     ?               1\n"
                       "#      pos        size  status\n";
    std::uint64_t at = 0;
    for (const auto& [first, count] : lost_) {
        const std::uint64_t start = first * kSectorBytes;
        // Lost ranges are clipped to the image's size, and one lying wholly past it is skipped;
        // the gaps between lost ranges are written as not tried.
        const std::uint64_t end = std::min(imageBytes_, (first + count) * kSectorBytes);
        if (start >= end)
            continue;
        if (start > at)
            text += Line(at, start - at, '?');
        text += Line(start, end - start, '-');
        at = end;
    }
    if (at < imageBytes_)
        text += Line(at, imageBytes_ - at, '?');
    return text;
}

bool RescueMap::Flush() {
    const std::lock_guard lock(mutex_);
    if (!opened_.IsOpen() || !changed_)
        return true;
    const std::string text = Text();
    const int fd = opened_.fd.Get();
    int error = 0;
    // The file is emptied and written again from offset 0, so a shorter map leaves no old tail
    // behind.
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
        error = errno;
    else
        error = posix::WriteAll(fd, text.data(), text.size());
    if (error != 0) {
        problem_ = std::system_category().message(error);
        return false;
    }
    // Stays true when the write fails, so the next Flush tries again.
    changed_ = false;
    return true;
}

} // namespace orvane::view
