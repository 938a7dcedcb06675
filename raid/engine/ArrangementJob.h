#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace orvane {

// Sector: every sector count and sector number in the engine counts 512-byte sectors.
inline constexpr std::uint32_t kSectorBytes = 512;

// The member-slot value of the one absent RAID 5 member, rebuilt from parity.
inline constexpr std::uint16_t kBlankMember = 255;

// Largest number of members an array may have, and the number of disk numbers (0..31).
inline constexpr int kMaxMembers = 32;

// Order of the data blocks and the parity block within a RAID 5 row.
//   LeftAsymmetric  parity starts on the last member and moves back one member per row;
//                   data blocks keep member order (hardware arrays).
//   LeftSymmetric   parity as above; data starts on the member after parity and wraps
//                   (software arrays).
//   RightAsymmetric parity starts on the first member and moves forward; member order.
//   RightSymmetric  parity as right-asymmetric; data starts after parity and wraps.
enum class ParityLayout : std::uint8_t {
    LeftAsymmetric,
    LeftSymmetric,
    RightAsymmetric,
    RightSymmetric,
};

// The layout a RAID 5 array of the given kind uses: 0 software (left-symmetric),
// 1 hardware (left-asymmetric).
ParityLayout LayoutForKind(std::uint16_t layoutKind);

// One arrangement-file creation: the array's geometry as the user gave it, the member disks
// in array order, and the few values that change while the job runs.
//
// The running program keeps exactly one instance for its whole life (TheJob()); it is not
// cleared between jobs. Engine functions take a job by reference, so tests use their own.
//
// Invariants that the front end establishes before a walk starts:
//   - 2 <= memberCount <= 32 for RAID 0, 3 <= memberCount <= 32 for RAID 5;
//   - RAID 0 has no kBlankMember slot, RAID 5 at most one;
//   - no disk number is held by two slots, and every slot's disk has a device path;
//   - blockSectors is a non-zero multiple of 8.
struct ArrangementJob {
    // Geometry, written before the worker exists and only read afterwards.
    std::uint16_t raidLevel = 0;  // 0 = RAID 0, 1 = RAID 5
    std::uint16_t layoutKind = 0; // 0 = software array, 1 = hardware array
    std::uint16_t memberCount = 0;
    std::uint32_t blockSectors = 0;
    std::uint64_t dataStartSector = 0;
    ParityLayout parityLayout = ParityLayout::LeftSymmetric; // RAID 5 block order
    std::array<std::uint16_t, kMaxMembers> members{}; // disk number per slot, or kBlankMember
    std::int64_t memberSectors = 0;                   // size of the smallest present member

    // Device path of each disk number: a block device or an image file. Filled by the front
    // end (the disk inventory in the window program, the command line in the linearizer).
    std::array<std::string, kMaxMembers> devicePaths{};

    // Running fields, written by the worker while it runs.
    std::string outputPath;
    std::string outputName;
    std::uint32_t fragmentNumber = 0;

    // Written by the user-interface thread (Stop), read by the walk once per row.
    std::atomic<int> stopRequested{0};

    // Device path of a disk number; empty for numbers outside 0..31.
    const std::string& DevicePath(std::uint16_t diskNumber) const;

    // Data blocks per row: memberCount for RAID 0, memberCount - 1 for RAID 5.
    int DataMembersPerRow() const;

    // Data members per row x memberSectors x 512: the "Total Size" figure and the 100 % mark
    // of the progress display. It counts every sector of the smallest member, those before
    // dataStartSector included, so the bytes a walk writes need not equal it.
    std::int64_t TotalBytes() const;
};

// The process-wide job of the running program.
ArrangementJob& TheJob();

} // namespace orvane
