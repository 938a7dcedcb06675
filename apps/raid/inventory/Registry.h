#pragma once

#include "orvane/platform/Store.h"

#include <cstddef>
#include <optional>
#include <string>

// Reads of the store with the fixed buffers the product's registry reads offer. A value is
// read as text up to its first NUL; when that text and its terminating NUL do not fit the
// buffer, the value counts as absent (it is never cut short).
//
// Creating, writing and deleting keys are the store's own calls (store::CreateKey,
// store::WriteString, store::DeleteKeyTree): the product writes them unchanged.
namespace orvane {

// The buffer of every disk inventory read: texts of at most 254 characters.
inline constexpr std::size_t kInventoryValueBytes = 255;
// A path buffer: texts of at most 259 characters.
inline constexpr std::size_t kPathBufferBytes = 260;

// The value's text when it exists and fits a buffer of bufferBytes (text and NUL).
std::optional<std::string> ReadFittingValue(store::Root root, const std::string& key,
                                            const std::string& name, std::size_t bufferBytes);

// A disk inventory read: the value when it exists and holds at most 254 characters.
std::optional<std::string> ReadInventoryValue(const std::string& key, const std::string& name);

// The value as text in a 260-byte buffer: at most 259 characters. Empty when the key or the
// value is missing, the store cannot be read, or the text does not fit.
std::string ReadRegString(store::Root root, const std::string& subkey,
                          const std::string& valueName);

} // namespace orvane
