/*
 * Lists the files the view serves: the whole image, then one file per partition found in its
 * partition table, each with its byte offset and length.
 */
#include "orvane/view/ServedFiles.h"

#include "orvane/ondisk/PartitionTable.h"
#include "orvane/view/VolumeSource.h"

namespace orvane::view {

std::vector<ServedFile> ServedFiles(VolumeSource& volume) {
    std::vector<ServedFile> files{{"volume.img", 0, volume.ImageBytes()}};
    const auto read = [&volume](std::uint64_t first, std::uint32_t count, std::byte* out) {
        // A sector read counts as good for the table reader only when nothing in it was lost.
        return volume.Read(first * kSectorBytes, std::size_t{count} * kSectorBytes, out)
            .lost.empty();
    };
    const ondisk::PartitionTable table =
        ondisk::ReadPartitionTable(read, volume.ImageBytes() / kSectorBytes);
    for (const ondisk::Partition& partition : table.partitions) {
        // A partition numbered 2 at first sector 2048 is served as part2.img, starting at byte
        // 2048 times kSectorBytes.
        files.push_back({"part" + std::to_string(partition.number) + ".img",
                         partition.firstSector * kSectorBytes, partition.sectorCount * kSectorBytes,
                         partition.number});
    }
    return files;
}

} // namespace orvane::view
