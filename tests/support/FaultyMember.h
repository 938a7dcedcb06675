#pragma once

#include "orvane/geometry/WalkReport.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::test {

// How a faulty member behaves besides its bad sectors.
struct FaultBehaviour {
    std::uint64_t endSector = UINT64_MAX; // end-of-file from here on (the size stays)
    int delayMs = 0;                      // every read waits this long before it answers
    int badDelayMs = 0;                   // a read reaching a bad sector waits this long first
    long long goneAfterReads = -1;        // after this many reads, ENODEV for every read
    bool countReads = false;              // Reads() tells how many reads were asked
};

// A member image whose chosen sectors fail with EIO: the backing file served through the
// orvane-faultfs FUSE program, mounted on a folder for the life of this object.
class FaultyMember {
public:
    // Why faulty members cannot be made on this machine (no /dev/fuse, not root, program not
    // built), or empty when they can.
    static std::string Unavailable();

    // Mounts backingFile at mountFolder (an empty folder) with badSectors failing and, when
    // endSector is given, end-of-file from that sector on although the size stays the
    // backing file's (a member that ends early).
    FaultyMember(const std::string& backingFile, const std::vector<SectorRange>& badSectors,
                 const std::string& mountFolder, std::uint64_t endSector = UINT64_MAX);
    FaultyMember(const std::string& backingFile, const std::vector<SectorRange>& badSectors,
                 const std::string& mountFolder, const FaultBehaviour& behaviour);
    FaultyMember(const FaultyMember&) = delete;
    FaultyMember& operator=(const FaultyMember&) = delete;
    // Unmounts and waits for the program to end.
    ~FaultyMember();

    // True once the file is served; Path() is then the faulty member.
    bool Ready() const { return ready_; }
    const std::string& Path() const { return path_; }

    // Reads the file system was asked for so far (FaultBehaviour::countReads); the kernel
    // may split one large read of the program into several.
    long long Reads() const;

private:
    std::string mountFolder_;
    std::string countFile_;
    std::string path_;
    pid_t child_ = -1;
    bool ready_ = false;
};

} // namespace orvane::test
