#pragma once

#include <string>
#include <vector>

namespace orvane::msglib {

inline constexpr const char* kEnglishCatalogue = "TervixEnglish.dat";
inline constexpr const char* kFrenchCatalogue = "TervixFrench.dat";

// The catalogue files to try, best first, for the install record's FilePath and Language
// values and the folder the library itself was loaded from.
//
// FilePath names the English catalogue while setup runs ("/tmp/ovsetupdir/TervixEnglish.dat")
// and the installation folder afterwards. So:
//   - FilePath naming a folder: that folder's catalogue of the language;
//   - FilePath naming anything else: for English the named file itself, for French
//     "TervixFrench.dat" beside it;
//   - then the catalogue of the language beside the library, which lets setup run from a
//     folder other than the one the record points at.
// Language "French" (exact, case-sensitive) picks the French catalogue; any other value the
// English one. Empty inputs add no candidate.
std::vector<std::string> CatalogueCandidates(const std::string& filePath,
                                             const std::string& language,
                                             const std::string& libraryFolder);

} // namespace orvane::msglib
