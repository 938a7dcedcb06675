/*
 * Makes a uniquely named scratch folder per test with mkdtemp and removes it recursively on
 * destruction, ignoring removal errors. The whole-file helpers abort on a failed write and return
 * whatever could be read.
 */
#include "TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orvane::test {

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orvane-test-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, which is why the pattern's own buffer is passed and
    // then kept as the path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

void WriteWholeFile(const std::string& path, const std::vector<std::byte>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

std::vector<std::byte> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::byte> bytes;
    std::vector<char> block(std::size_t{1} << 20);
    // The gcount test keeps the final partial block, whose read fails at end of file; a file that
    // cannot be opened yields an empty vector.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        const auto* start = reinterpret_cast<const std::byte*>(block.data());
        bytes.insert(bytes.end(), start, start + in.gcount());
    }
    return bytes;
}

bool FileExists(const std::string& path) {
    std::error_code error;
    // The error_code overload reports an unreadable path as false instead of throwing.
    return std::filesystem::exists(path, error);
}

} // namespace orvane::test
