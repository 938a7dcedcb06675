// The product's message library: setup asks it for every text that depends on the user's
// language, by number. It finds its catalogue through the install record (see
// CatalogueLocation.h) and reads it afresh on every call, so it holds no state.

#include "CatalogueLocation.h"
#include "MessageCatalogue.h"
#include "orvane/platform/Store.h"

#include <cstring>
#include <dlfcn.h>

namespace {

std::string RecordValue(const char* name) {
    return orvane::store::ReadValue(orvane::store::Root::ClassesRoot, "OrvaneRWD5", name)
        .value_or("");
}

// The folder this library was loaded from.
std::string LibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&RecordValue), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

// Writes message `number` into buffer (at least 256 bytes) as a NUL-terminated text of at
// most 255 bytes. Returns non-zero on success; zero when buffer is null, no catalogue can be
// read or the catalogue has no such message (the buffer is then left untouched).
extern "C" __attribute__((visibility("default"))) int GetMSG(int number, char* buffer) {
    if (buffer == nullptr)
        return 0;
    const std::vector<std::string> candidates = orvane::msglib::CatalogueCandidates(
        RecordValue("FilePath"), RecordValue("Language"), LibraryFolder());
    for (const std::string& path : candidates) {
        const std::optional<std::string> catalogue = orvane::msglib::ReadCatalogueFile(path);
        if (!catalogue)
            continue;
        // The first catalogue that can be read decides: a message missing there is missing.
        const std::optional<std::string> text = orvane::msglib::FindMessage(*catalogue, number);
        if (!text)
            return 0;
        std::memcpy(buffer, text->c_str(), text->size() + 1);
        return 1;
    }
    return 0;
}
