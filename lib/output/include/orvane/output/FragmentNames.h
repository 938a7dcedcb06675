#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// How the fragments after the first are named from the first one's file name. Either way a
// fragment's name is a stem shared by all of them plus the fragment number in decimal, padded
// with "0" to three digits and growing past them: ".999", ".1000", ".1001", ... so names never
// repeat and sort by number within each width.
enum class FragmentNaming {
    // The window program's: the chosen name less its last three characters
    // ("ARRAY.IMG" -> "ARRAY.001").
    LastThreeCharacters,
    // The command line's: the output's name with its last extension replaced, or ".001"
    // added when it has none ("a.img" -> "a.001", "a" -> "a.001", "a.tar.gz" -> "a.tar.001",
    // ".hidden" -> ".hidden.001").
    LastExtension,
};

// The stem of the fragments that follow a first fragment named fileName.
std::string FragmentStem(const std::string& fileName, FragmentNaming naming);

// stem + number, at least three digits ("ARRAY.", 7 -> "ARRAY.007"; 1000 -> "ARRAY.1000").
std::string FragmentFileName(const std::string& stem, std::uint32_t number);

} // namespace orvane
