#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orvane::test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when destroyed.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::string& Path() const { return path_; }
    // Path of a file inside the folder.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Whole-file helpers; they abort the test program on failure (test set-up only).
void WriteWholeFile(const std::string& path, const std::vector<std::byte>& bytes);
std::vector<std::byte> ReadWholeFile(const std::string& path);
bool FileExists(const std::string& path);

} // namespace orvane::test
