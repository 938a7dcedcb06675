#include "DetectVolume.h"

#include "ArrayStriper.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace orvane::test {

bool RunQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

namespace {

// A folder of files of varied kinds and sizes: text, zeros and random bytes; `spread` more
// folders take a file each.
void MakeContent(const std::string& folder, std::uint64_t seed, int spread = 0) {
    std::mt19937_64 random(seed);
    ASSERT_TRUE(RunQuietly("mkdir -p " + folder + "/docs/deep " + folder + "/bin"));
    for (int i = 0; i < spread; ++i) {
        const std::string sub = folder + "/docs/deep/s" + std::to_string(i);
        ASSERT_TRUE(RunQuietly("mkdir -p " + sub));
        WriteWholeFile(sub + "/note", std::vector<std::byte>(100 + i, std::byte('a' + i % 26)));
    }
    const std::string words[] = {"stripe ", "parity ", "member ", "volume ", "sector\n", "block "};
    for (int i = 0; i < 60; ++i) {
        const std::size_t size = 1000 + random() % 300000;
        std::vector<std::byte> bytes(size);
        const int kind = i % 3;
        for (std::size_t at = 0; at < size;) {
            if (kind == 0) {
                const std::string& w = words[random() % 6];
                for (char c : w) {
                    if (at < size) {
                        bytes[at++] = std::byte(c);
                    }
                }
            } else {
                bytes[at] = kind == 1 ? std::byte(random()) : std::byte(at % 251 == 0 ? 1 : 0);
                ++at;
            }
        }
        const std::string sub = i % 4 == 0 ? "/docs/deep/" : i % 2 == 0 ? "/docs/" : "/bin/";
        WriteWholeFile(folder + sub + "f" + std::to_string(i), bytes);
    }
}

} // namespace

// The volume image of `filesystem` ("ext4", "fat32" or "exfat"), or empty when its tools are
// missing.
std::vector<std::byte> MakeVolume(const TempFolder& folder, const std::string& filesystem) {
    const std::string content = folder.File("content");
    // exFAT places nothing but its boot sector by itself: its directories' links do the
    // rest, so it gets more of them.
    MakeContent(content, filesystem.size(), filesystem == "exfat" ? 40 : 0);
    const std::string image = folder.File("volume.img");
    bool made = RunQuietly("rm -f " + image + " && truncate -s 48M " + image);
    if (filesystem == "ext4") {
        made = made && RunQuietly("mkfs.ext4 -q -F -d " + content + " " + image);
    } else if (filesystem == "exfat") {
        // No exFAT writer without a mount: its FUSE driver writes the files into the image
        // through a loop device. The image is whole once the driver has let go of the device
        // (umount may return before it has written everything), so the device is detached
        // only then, and volumes are made one at a time: tests running side by side must not
        // meet on one loop device. The driver lets go of a file after close returns, so on a
        // busy machine the next file could take clusters in another order: each file is
        // written and synced before the next is opened, in the order a recursive copy takes.
        // The files keep one fixed time, so that the directories' entries (and their
        // checksums) come out the same from run to run.
        const std::string mount = folder.File("mnt");
        made = made && RunQuietly("mkfs.exfat " + image) && RunQuietly("mkdir -p " + mount) &&
               RunQuietly("flock /tmp/orvane-exfat-volume.lock sh -c '"
                          "loop=$(losetup -f --show " +
                          image + ") || exit 1; mount.exfat-fuse $loop " + mount +
                          " || { losetup -d $loop; exit 1; }; cd " + content +
                          " && find docs bin | while read f; do if [ -d $f ]; then mkdir " + mount +
                          "/$f; else dd if=$f of=" + mount +
                          "/$f bs=1M conv=fsync status=none; fi || exit 1; done && find " + mount +
                          " -depth -exec touch -h -d @1000000000 {} +; copied=$?; umount " + mount +
                          " || copied=1; losetup -d $loop; for i in $(seq 300); do losetup -j " +
                          image + " | grep -q . || exit $copied; sleep 0.1; done; exit 1'");
    } else {
        made =
            made && RunQuietly("mkfs.vfat -F 32 " + image) &&
            RunQuietly("mcopy -s -Q -i " + image + " " + content + "/docs " + content + "/bin ::");
    }
    return made ? ReadWholeFile(image) : std::vector<std::byte>{};
}

} // namespace orvane::test
