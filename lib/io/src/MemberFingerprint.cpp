/*
 * Records a member's size in whole sectors and the hashes of four 4096-byte samples spread over it
 * as one line of text, and later tells whether a member still matches such a line.
 * MemberFingerprint builds the text through ContentHashAt. SameMember parses both texts back with
 * Parse and compares them. A sample that could not be read is written "x" and matches anything.
 */
#include "orvane/io/MemberFingerprint.h"

#include "orvane/io/ContentHash.h"
#include "orvane/posix/OpenChecked.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

constexpr std::size_t kSampleBytes = 4096;
constexpr int kSamples = 4;

std::string Sample(int fd, std::uint64_t at) {
    return ContentHashAt(fd, at, kSampleBytes);
}

struct Parsed {
    std::string sectors;
    std::vector<std::string> samples;
};

// A later sectors= word overrides an earlier one, while every sample= word appends its
// comma-separated hashes.
Parsed Parse(const std::string& text) {
    Parsed parsed;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        if (word.starts_with("sectors="))
            parsed.sectors = word.substr(8);
        else if (word.starts_with("sample=")) {
            std::istringstream samples(word.substr(7));
            std::string sample;
            while (std::getline(samples, sample, ','))
                parsed.samples.push_back(sample);
        }
    }
    return parsed;
}

} // namespace

std::string MemberFingerprint(const std::string& path) {
    // Never waits in open(): a FIFO at the name is no member, and has no fingerprint.
    const posix::CheckedFile file = posix::OpenMemberFile(path);
    if (!file.IsOpen())
        return {};
    const posix::UniqueFd& fd = file.fd;
    const off_t size = ::lseek(fd.Get(), 0, SEEK_END);
    if (size < 0)
        return {};
    const auto bytes = static_cast<std::uint64_t>(size);
    std::string text = "sectors=" + std::to_string(bytes / 512) + " sample=";
    for (int k = 0; k < kSamples; ++k) {
        // Spread over the member, the last one at its end; aligned for devices.
        std::uint64_t at = bytes / (kSamples - 1) * static_cast<std::uint64_t>(k);
        at = std::min(at, bytes > kSampleBytes ? bytes - kSampleBytes : 0) / kSampleBytes *
             kSampleBytes;
        text += (k > 0 ? "," : "") + Sample(fd.Get(), at);
    }
    return text;
}

// A recorded text without sectors= never matches; sizes and sample counts must agree exactly.
bool SameMember(const std::string& recorded, const std::string& now) {
    const Parsed a = Parse(recorded);
    const Parsed b = Parse(now);
    if (a.sectors.empty() || a.sectors != b.sectors || a.samples.size() != b.samples.size())
        return false;
    for (std::size_t k = 0; k < a.samples.size(); ++k) {
        if (a.samples[k] != "x" && b.samples[k] != "x" && a.samples[k] != b.samples[k])
            return false;
    }
    return true;
}

} // namespace orvane
