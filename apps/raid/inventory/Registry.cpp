/*
 * Wraps store::ReadValue with the fixed-buffer rule: a text that would not fit is treated as
 * absent, never shortened.
 */
#include "Registry.h"

namespace orvane {

std::optional<std::string> ReadFittingValue(store::Root root, const std::string& key,
                                            const std::string& name, std::size_t bufferBytes) {
    std::optional<std::string> value = store::ReadValue(root, key, name);
    // size + 1 counts the terminating NUL. With bufferBytes 255, a 254-character text passes and a
    // 255-character text fails. Fit is judged on the whole stored text, before any cut at a NUL
    // below.
    if (!value || value->size() + 1 > bufferBytes)
        return std::nullopt;
    // The store keeps no NUL inside a text; should one arrive, the text ends there.
    if (const auto nul = value->find('\0'); nul != std::string::npos)
        value->resize(nul);
    return value;
}

std::optional<std::string> ReadInventoryValue(const std::string& key, const std::string& name) {
    return ReadFittingValue(store::Root::ClassesRoot, key, name, kInventoryValueBytes);
}

std::string ReadRegString(store::Root root, const std::string& subkey,
                          const std::string& valueName) {
    // A missing value and a value that does not fit both come back empty.
    return ReadFittingValue(root, subkey, valueName, kPathBufferBytes).value_or(std::string());
}

} // namespace orvane
