#pragma once

#include "engine/ChunkSink.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::linearize {

// Writes the walk's stream into fragment files, or into one stream on standard output.
//
// Fragments: the output path itself, then the output path less its last three characters plus
// the fragment number padded to three digits (ARRAY.IMG, ARRAY.001, ARRAY.002 ...). From
// 1000 on the number takes four digits in place of the last three characters and the next
// name is formed from that one by the same rule (ARRAY.1000, ARRAY.11001 ...), so no name
// repeats. A fragment is closed at the top of the first row at which it holds
// fragmentBytes or more; the stream never splits inside a row and no empty fragment is made
// at the end. Before each fragment is created it is checked not to be a member.
//
// Writes go through a 1 MiB buffer; every write and close is checked. After a failure the
// sink refuses further rows and chunks and Error() says which file and why.
class FragmentFileSink final : public ChunkSink {
public:
    // fragmentBytes 0: one file. outputPath "-": standard output, never split.
    FragmentFileSink(std::string outputPath, std::int64_t fragmentBytes,
                     std::vector<std::string> memberPaths);
    FragmentFileSink(const FragmentFileSink&) = delete;
    FragmentFileSink& operator=(const FragmentFileSink&) = delete;
    ~FragmentFileSink() override;

    // Creates the first fragment (create or truncate). False with Error() when it cannot.
    bool Open();

    bool BeginRow() override;
    bool WriteChunk(const std::byte* data, std::size_t length) override;
    void Finish() override;

    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    // Bytes that reached the files (or the stream), all fragments together.
    std::int64_t BytesStored() const { return bytesStored_; }
    const std::vector<std::string>& FragmentPaths() const { return fragmentPaths_; }

    // The name of fragment `number` (2nd fragment: 1) after the fragment at `path`.
    static std::string NextFragmentName(const std::string& path, std::uint32_t number);

private:
    bool OpenFragment(const std::string& path);
    bool Flush();
    bool CloseFragment();
    void Fail(const std::string& what, int error);

    std::string outputPath_;
    std::int64_t fragmentLimit_;
    std::vector<std::string> memberPaths_;
    std::vector<std::string> fragmentPaths_;
    std::uint32_t fragmentNumber_ = 1;
    int fd_ = -1;
    std::int64_t fragmentBytes_ = 0;
    std::int64_t bytesStored_ = 0;
    std::vector<std::byte> buffer_;
    std::size_t buffered_ = 0;
    std::string error_;
};

} // namespace orvane::linearize
