#pragma once

#include "orvane/assemble/ChunkSink.h"
#include "orvane/output/ArrangementWriter.h"
#include "orvane/output/FragmentRecord.h"
#include "orvane/output/RescueMap.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// Keeps the image's map up to date while a walk writes through the arrangement writer: sits
// between the walk and the sink that owns the writer (the writer itself, or a sink around
// it) and passes everything on.
//
// The map never runs ahead of the data: at the top of a row, when a fragment was opened since
// the last write or `interval` has passed, the writer syncs what it was handed, and only then
// does the map call those bytes finished (with syncOnClose, every closed fragment is on the
// disk already). Finish() writes the map once more when the walk ends, however it ends: up to
// the last byte written when the writer did not fail, else as last written. Lost ranges go
// into the map as the walk reports them.
class MapKeeper final : public ChunkSink {
public:
    MapKeeper(ChunkSink& inner, ArrangementWriter& writer, RescueMap& map,
              std::vector<MapNote> jobNotes,
              std::chrono::steady_clock::duration interval = std::chrono::seconds(30));

    bool BeginRow() override;
    bool WriteChunk(const std::byte* data, std::size_t length) override {
        return inner_.WriteChunk(data, length);
    }
    void Finish() override;
    void NoteLost(const SectorRange& lost) override;

    // The first failure to write the map, when there was one ("" otherwise).
    const std::string& Problem() const { return problem_; }

private:
    void WriteMap(std::uint64_t finished);

    ChunkSink& inner_;
    ArrangementWriter& writer_;
    RescueMap& map_;
    std::vector<MapNote> jobNotes_;
    std::chrono::steady_clock::duration interval_;
    std::chrono::steady_clock::time_point lastWrite_;
    std::size_t fragmentsNoted_ = 0;
    std::uint64_t finished_ = 0; // as last written
    FragmentRecorder records_;
    std::string problem_;
};

} // namespace orvane
