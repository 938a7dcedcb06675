#include "orvane/output/MapKeeper.h"

#include <utility>

namespace orvane {

MapKeeper::MapKeeper(ChunkSink& inner, ArrangementWriter& writer, RescueMap& map,
                     std::vector<MapNote> jobNotes, std::chrono::steady_clock::duration interval)
    : inner_(inner), writer_(writer), map_(map), jobNotes_(std::move(jobNotes)),
      interval_(interval), lastWrite_(std::chrono::steady_clock::now()) {}

bool MapKeeper::BeginRow() {
    if (!inner_.BeginRow())
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (writer_.Fragments().size() == fragmentsNoted_ && now - lastWrite_ < interval_)
        return true;
    if (!writer_.Sync())
        return false; // reported by the writer; the map stays as it was
    WriteMap(static_cast<std::uint64_t>(writer_.ImageBytesWritten()));
    return true;
}

void MapKeeper::Finish() {
    inner_.Finish();
    // Closed without a failure: every byte handed over is in the files (and on the disk).
    if (!writer_.Failed())
        WriteMap(static_cast<std::uint64_t>(writer_.ImageBytesWritten()));
    else
        WriteMap(0); // the notes and lost ranges only; what is finished stays as written
}

void MapKeeper::NoteLost(const SectorRange& lost) {
    map_.Add({lost});
    inner_.NoteLost(lost);
}

void MapKeeper::WriteMap(std::uint64_t finished) {
    if (finished > 0)
        finished_ = finished;
    std::vector<MapNote> notes = jobNotes_;
    for (MapNote& note : records_.Notes(writer_.Fragments(), finished_, map_.Lost()))
        notes.push_back(std::move(note));
    map_.SetNotes(std::move(notes));
    if (finished > 0)
        map_.SetFinished(finished);
    if (!map_.Flush() && problem_.empty())
        problem_ = map_.Problem();
    fragmentsNoted_ = writer_.Fragments().size();
    lastWrite_ = std::chrono::steady_clock::now();
}

} // namespace orvane
