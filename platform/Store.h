#pragma once

#include <optional>
#include <string>

// The registry of the described system, kept as INI files (classes.ini, machine.ini,
// user.ini) in the store folders. Key paths, value names and texts stay exactly as the
// product names them: "OV Windows\\Model", "Disk3", "OrvaneRWD5".
//
// Reads open the store afresh every time, so another process's writes are seen. Like the
// merged classes root, a key is read from the user's store when the key exists there, else
// from the machine's store. Every write and delete goes to the user's store (for root, the
// machine's store). Writes are atomic (write a temporary file, rename).
namespace orvane::store {

enum class Root {
    ClassesRoot,  // classes.ini: the install record, the disk inventory
    LocalMachine, // machine.ini
    CurrentUser,  // user.ini
};

// The value's text, or nothing when the key or the value does not exist or the store file
// cannot be read.
std::optional<std::string> ReadValue(Root root, const std::string& key, const std::string& name);

// Whether the key exists (was created, or holds a value).
bool KeyExists(Root root, const std::string& key);

// Creates the key (and its parents); true when it exists afterwards.
bool CreateKey(Root root, const std::string& key);

// Writes a string value, creating the key. True when the store accepted it.
bool WriteString(Root root, const std::string& key, const std::string& name,
                 const std::string& value);

// Deletes the key with all its subkeys and values from the user's store.
bool DeleteKeyTree(Root root, const std::string& key);

} // namespace orvane::store
