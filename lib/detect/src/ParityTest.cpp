#include "orvane/detect/ParityTest.h"

#include <algorithm>
#include <cstring>

namespace orvane::detect {

namespace {

constexpr std::uint64_t kWindowSectors = 2048;
constexpr std::size_t kWords = 512 / 8;

bool IsZero(const std::uint64_t* words) {
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < kWords; ++i) {
        any |= words[i];
    }
    return any == 0;
}

} // namespace

ParityTest RunParityTest(const SampleSet& samples, int memberCount, int leaveOut) {
    ParityTest test;
    const int n = memberCount;
    std::vector<std::uint64_t> leaveOutZero(n, 0);
    std::vector<std::uint64_t> pairDiffer(n * n, 0);
    // Per window, the sectors where the XOR of the others vanishes, and the windows that hold
    // for and against each member being an outsider: a foreign disk stands out wherever the
    // array holds data, not only where the samples crowd (a run of filler before the data
    // start can make any one member look foreign there).
    std::vector<std::uint64_t> windowRestZero(n, 0);
    std::vector<int> outsiderWindows(n, 0);
    std::vector<int> memberWindows(n, 0);
    bool parityStarted = false;
    bool qStarted = false;
    std::uint64_t windowInformative = 0, windowZero = 0, windowOneOut = 0, windowStart = 0;
    auto closeWindow = [&] {
        if (windowInformative >= 64) {
            // Only a window where something vanishes tells who belongs: where nothing does
            // (filler before the data start, a RAID 0) every member looks alike.
            bool telling = windowZero * 10 >= windowInformative * 9;
            for (int m = 0; m < n; ++m) {
                telling = telling || windowRestZero[m] * 10 >= windowInformative * 9;
            }
            for (int m = 0; m < n && telling; ++m) {
                if (windowRestZero[m] * 10 >= windowInformative * 9) {
                    ++outsiderWindows[m];
                } else if (windowRestZero[m] * 2 < windowInformative) {
                    ++memberWindows[m];
                }
            }
            if (windowZero * 10 >= windowInformative * 9) {
                if (!parityStarted) {
                    test.firstParitySector = windowStart;
                }
                parityStarted = true;
                ++test.parityWindows;
            } else if (windowZero * 2 < windowInformative) {
                ++test.plainWindows;
                test.plainWindowsAfterParity += parityStarted ? 1 : 0;
            }
            // Q vanishes with its row's data only: a complete RAID 6 leaves one member out on
            // nearly every written sector, where a RAID 5 with a member absent mostly XORs
            // to zero (the absent block empty) and only now and then leaves one out.
            if (windowOneOut * 10 >= windowInformative * 9) {
                qStarted = true;
                ++test.qWindows;
            } else if (windowOneOut * 2 < windowInformative) {
                test.plainWindowsAfterQ += qStarted ? 1 : 0;
            }
        }
        windowInformative = windowZero = windowOneOut = 0;
        std::fill(windowRestZero.begin(), windowRestZero.end(), 0);
    };
    std::vector<std::uint64_t> prints(n, 0);
    std::vector<char> holds(n, 0);
    std::uint64_t sum[kWords];
    std::uint64_t word[kWords];
    for (std::size_t s = 0; s < samples.Spans().size(); ++s) {
        const SampleSpan& span = samples.Spans()[s];
        for (std::uint64_t k = 0; k < span.sectorCount; ++k) {
            const std::uint64_t sector = span.firstSector + k;
            if (k == 0 || sector % kWindowSectors == 0) {
                closeWindow();
                windowStart = sector;
            }
            // One pass over each member's sector: its share of the XOR, whether it holds
            // anything, and a fingerprint for finding mirrors (equal sectors give equal
            // fingerprints, unequal ones almost never do), so that many members cost one
            // pass over each, not one per pair. Four lanes keep the multiplies from waiting
            // on one another.
            std::memset(sum, 0, sizeof sum);
            bool informative = false;
            for (int m = 0; m < n; ++m) {
                if (m == leaveOut) {
                    holds[m] = 0;
                    prints[m] = 0;
                    continue;
                }
                std::memcpy(word, samples.SpanBytes(m, s).data() + k * 512, 512);
                std::uint64_t any = 0;
                std::uint64_t lane[4] = {0, 1, 2, 3};
                for (std::size_t i = 0; i < kWords; i += 4) {
                    for (std::size_t j = 0; j < 4; ++j) {
                        sum[i + j] ^= word[i + j];
                        any |= word[i + j];
                        lane[j] = (lane[j] ^ word[i + j]) * 0x9E3779B97F4A7C15ull + i;
                    }
                }
                informative = informative || any != 0;
                holds[m] = any != 0;
                prints[m] = lane[0] ^ (lane[1] * 3) ^ (lane[2] * 5) ^ (lane[3] * 7);
            }
            if (!informative) {
                continue;
            }
            ++test.informativeSectors;
            ++windowInformative;
            const bool sumZero = IsZero(sum);
            if (sumZero) {
                ++test.zeroXorSectors;
                ++windowZero;
            }
            bool oneOut = false;
            for (int m = 0; m < n; ++m) {
                if (m == leaveOut) {
                    continue;
                }
                // Leaving m out gives zero where m's sector equals the XOR of all.
                const std::byte* own = samples.SpanBytes(m, s).data() + k * 512;
                if (n >= 4 && !sumZero && std::memcmp(own, sum, 512) == 0) {
                    ++leaveOutZero[m];
                    ++windowRestZero[m];
                    oneOut = true;
                } else if (sumZero && !holds[m]) {
                    ++windowRestZero[m];
                }
                for (int o = m + 1; o < n; ++o) {
                    pairDiffer[m * n + o] += prints[m] != prints[o] || o == leaveOut ? 1 : 0;
                }
            }
            test.oneOutZeroSectors += oneOut ? 1 : 0;
            windowOneOut += oneOut ? 1 : 0;
        }
    }
    closeWindow();
    for (int m = 0; m < n; ++m) {
        test.membersLeftOut += leaveOutZero[m] * 20 * n >= test.informativeSectors ? 1 : 0;
        test.mostOneOutByOne = std::max(test.mostOneOutByOne, leaveOutZero[m]);
    }
    if (test.informativeSectors > 0) {
        for (int m = 0; m < n; ++m) {
            if (m != leaveOut && outsiderWindows[m] >= 2 &&
                memberWindows[m] <= 1 + outsiderWindows[m] / 8) {
                test.outsiders.push_back(m);
            }
        }
        if (test.outsiders.size() != 1) {
            test.outsiders.clear();
        }
    }
    for (int m = 0; m < n; ++m) {
        for (int o = m + 1; o < n; ++o) {
            if (test.informativeSectors >= 64 &&
                pairDiffer[m * n + o] * 100 <= test.informativeSectors) {
                test.equalPairs.push_back({m, o});
            }
        }
    }
    return test;
}

} // namespace orvane::detect
