#pragma once

#include "orvane/geometry/ArrayGeometry.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// The member-slot value of an absent member, rebuilt from the others (RAID 5: one slot at
// most; RAID 6: two; mirrors: while a copy of every block remains).
inline constexpr std::uint16_t kBlankMember = 255;

// The layout a RAID 5 array of the given kind uses: 0 software (left-symmetric),
// 1 hardware (left-asymmetric).
ParityLayout LayoutForKind(std::uint16_t layoutKind);

// One arrangement-file creation: the array's geometry as the user gave it, the member disks
// in array order, and the few values that change while the job runs.
//
// Whoever runs a job owns it and passes it by reference to what needs it; the window program
// keeps one for its main dialog's life and does not clear it between jobs.
//
// Invariants that the front end establishes before a walk starts (the walk checks the
// geometry again with ValidateGeometry and refuses to start otherwise):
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

    // Every array kind beyond the window's two: when set, the walk follows it and the fields
    // above only name the array (memberCount, members and devicePaths still give the slots).
    // Unset, the walk derives its geometry from the fields above.
    std::optional<ArrayGeometry> geometry;

    // The row the walk begins at: 0, or where a job that was stopped goes on (the rows before
    // it are in the image already).
    std::uint64_t startRow = 0;

    // How long the retry pass may spend on one member's failing reads, over all its passes:
    // a dying disk takes seconds per failed read, and a bad area would otherwise hold the job
    // for hours. What is not retried by then stays lost (and in the map, for a later resume).
    // Zero: no retries.
    std::chrono::milliseconds retryTimePerMember{std::chrono::seconds(300)};

    // Device path of each disk number: a block device or an image file. Filled by the front
    // end (the disk inventory in the window program, the command line in the linearizer).
    std::array<std::string, kMaxMembers> devicePaths{};

    // Running fields, written by the worker while it runs.
    std::string outputPath;
    std::string outputName;
    std::uint32_t fragmentNumber = 0;

    // Written by the user-interface thread (Stop), read by the walk once per row.
    std::atomic<int> stopRequested{0};

    // Set while the user is asked whether to stop: the walk waits at the top of its next row
    // until Resume(), then looks at stopRequested. Pause and Resume come from one thread.
    std::atomic<int> pauseRequested{0};
    void Pause();
    void Resume();
    // Returns at once unless paused; otherwise blocks until Resume().
    void WaitWhilePaused() const;

    // Device path of a disk number; empty for numbers outside 0..31.
    const std::string& DevicePath(std::uint16_t diskNumber) const;

    // Data blocks per row: memberCount for RAID 0, memberCount - 1 for RAID 5.
    int DataMembersPerRow() const;

    // Data members per row x memberSectors x 512: the "Total Size" figure and the 100 % mark
    // of the progress display. It counts every sector of the smallest member, those before
    // dataStartSector included, so the bytes a walk writes need not equal it. With a geometry
    // set: the image's size.
    std::int64_t TotalBytes() const;

    // Exactly the bytes a walk writes: the image (for the window's kinds every walked row,
    // whole; the last may reach past the smallest member's end and is padded with zeros).
    std::int64_t ImageBytes() const;

    // The geometry the walk follows: `geometry` when set, else the window's RAID 0 or RAID 5
    // array (every member from dataStartSector to memberSectors; rows as WalkedRowCount).
    ArrayGeometry Geometry() const;
    // Slots holding kBlankMember.
    MemberMask AbsentMembers() const;
};

} // namespace orvane
