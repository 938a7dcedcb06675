#pragma once

#include "orvane/assemble/ChunkSink.h"
#include "orvane/geometry/ArrangementJob.h"
#include "orvane/geometry/WalkReport.h"

#include <cstddef>
#include <cstdint>

namespace orvane {

// Walks the array row by row and hands its data blocks, in logical order, to the chunk sink.
// The rows, their blocks and their redundancy come from the job's geometry (job.Geometry())
// through the one mapping (ArrayMapping); each row is assembled by the one recovery path
// (RowAssembler): parity and Q blocks are skipped, blocks of absent members and unreadable
// sectors are rebuilt where the row allows, and the rest is written as zeros and listed.
// Calls sink.Finish() on every exit. Never writes to a member.
//
// Row loop: rows job.startRow, startRow + 1, ... (0 for a new job) until the image's end (for the
// window's RAID 0 and RAID 5: a row at rowOffset = dataStartSector + k x blockSectors is walked
// while rowOffset < memberSectors
// - dataStartSector, or while it lies within the member). At the top of each row a pause
// (ArrangementJob::Pause) is waited out, stopRequested is looked at, then sink.BeginRow() is
// asked. Every lost range goes to sink.NoteLost() as it is found. Progress, counted from
// the image bytes before the first row walked: ShowBytesCopied after every chunk,
// ShowPercent(bytesCopied x 100 / TotalBytes) after every data block.
//
// Members are read through handles kept open for the whole walk, in large sequential spans.
// Sectors beyond a member's end read as zeros and are not counted as lost; but a member that
// ends before the size measured at the start fails those sectors like a bad disk.
//
// Failing members: a span that fails is not asked for again (ReadMode::Span); the row
// assembly rebuilds it from the other members where the redundancy allows (counted
// recovered), else it is written as zeros and listed (RetryLostSectors reads it again,
// sector-exact). The readers look at stopRequested before every read, so a stop does not wait
// for a band of a slow, failing disk. A member declared gone (MemberDevice::Gone) is listed
// in goneMembers and shown (ShowMemberGone); when the array can be rebuilt without it and the
// other absent and gone members, every later block of it is rebuilt, not read; otherwise the
// walk ends before the band in which it went (WalkEnd::MemberGone, error names it).
WalkReport WalkStripes(ArrangementJob& job, ChunkSink& sink, ProgressSink& progress);

// Fills buffer with sectorCount sectors of the job's kBlankMember slot at member sector
// `sector`: the XOR of the same sectors of every other member, parity included, whichever
// slot holds parity in that row. Reads through ReadSectors, one call per member; sectors that
// a member cannot deliver count as zeros. Used on its own by tools; the walk rebuilds from
// the spans it has already read.
void RebuildChunk(const ArrangementJob& job, std::byte* buffer, std::uint64_t sector,
                  std::uint32_t sectorCount);

} // namespace orvane
