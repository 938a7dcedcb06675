// raid-view-random-reads: random 4 KiB reads at distinct offsets of a file, one after the
// other, as a file system's scattered metadata reads come; prints the reads per second.
//
//   raid-view-random-reads FILE COUNT

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <numeric>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: raid-view-random-reads FILE COUNT\n");
        return 1;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    constexpr std::size_t kRead = 4096;
    std::vector<std::uint64_t> slots(static_cast<std::size_t>(info.st_size) / kRead);
    std::iota(slots.begin(), slots.end(), 0);
    std::shuffle(slots.begin(), slots.end(), std::mt19937_64(42));
    slots.resize(std::min<std::size_t>(slots.size(), std::strtoull(argv[2], nullptr, 10)));
    std::vector<char> buffer(kRead);
    const auto start = std::chrono::steady_clock::now();
    for (const std::uint64_t slot : slots) {
        if (::pread(fd, buffer.data(), kRead, static_cast<off_t>(slot * kRead)) !=
            static_cast<ssize_t>(kRead)) {
            std::perror("pread");
            return 2;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu reads in %.3f s: %.0f reads/s\n", slots.size(), seconds,
                static_cast<double>(slots.size()) / seconds);
    return 0;
}
