#pragma once

#include "ArrangementJob.h"
#include "ChunkSink.h"
#include "WalkReport.h"

#include <cstddef>
#include <cstdint>

namespace orvane {

// Walks the array row by row and hands its data blocks, in logical order, to the chunk sink:
// parity blocks are skipped and the blocks of a kBlankMember slot are rebuilt by XOR of the
// other members. Calls sink.Finish() on every exit. Never writes to a member.
//
// Row loop: a row starts at rowOffset = dataStartSector + k x blockSectors on every member and
// is walked while rowOffset < memberSectors - dataStartSector, or while the whole row lies
// within the member (rowOffset + blockSectors <= memberSectors). stopRequested is looked at,
// then sink.BeginRow() is asked, at the top of each row. Progress: ShowBytesCopied after every
// chunk, ShowPercent(bytesCopied x 100 / TotalBytes) after every data block.
//
// Members are read through handles kept open for the whole walk, in large sequential spans.
// Sectors beyond a member's end read as zeros and are not counted as lost.
WalkReport WalkStripes(ArrangementJob& job, ChunkSink& sink, ProgressSink& progress);

// Fills buffer with sectorCount sectors of the job's kBlankMember slot at member sector
// `sector`, in the row whose parity block is in slot parityIndex: the XOR of the same sectors
// of every other member, parity included. Reads through ReadSectors, one call per member;
// sectors that a member cannot deliver count as zeros. Used on its own by tools; the walk
// rebuilds from the spans it has already read.
void RebuildChunk(const ArrangementJob& job, std::byte* buffer, std::uint64_t sector,
                  std::uint32_t sectorCount, int parityIndex);

} // namespace orvane
