#pragma once

#include <optional>
#include <string>
#include <vector>

// The registry of the product, kept as INI files (classes.ini, machine.ini, user.ini) in the
// store folders (see Folders.h). Key paths, value names and texts stay exactly as the
// product names them: "OV Windows\\Model", "Disk3", "OrvaneRWD5". Either "\\" or "/" separates
// key levels. Names are compared exactly (with their case).
//
// Reads open the store afresh every time, so another process's writes are seen. Like the
// merged classes root, a key is read from the user's store when the key exists there, else
// from the machine's store. Every write and delete goes to the user's store (for root, the
// machine's store). Each write replaces the file atomically under a lock, so readers never
// see half a file and concurrent writers lose nothing.
//
// A store file that cannot be read or is malformed is never guessed at and never
// overwritten: its values read as absent, writes to it fail, and StoreProblem says why.
// Texts are UTF-8 without NUL bytes; a write of anything else fails.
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

// Whether the key exists in the user's own store, the one every write goes to (for root, the
// machine's store); a key read from the machine's store does not count.
bool KeyExistsInUserStore(Root root, const std::string& key);

// Creates the key (and its parents); true when it exists afterwards.
bool CreateKey(Root root, const std::string& key);

// Writes a string value, creating the key. True when the store accepted it.
bool WriteString(Root root, const std::string& key, const std::string& name,
                 const std::string& value);

// Writes several string values in one atomic change: all of them or none.
struct StoreValue {
    std::string key;
    std::string name;
    std::string value;
};
bool WriteStrings(Root root, const std::vector<StoreValue>& values);

// Deletes the key with all its subkeys and values from the user's store. True when the key
// is gone afterwards (also when it never existed).
bool DeleteKeyTree(Root root, const std::string& key);

// Empty when the root's store files are readable and well formed, else the file and what
// is wrong with it ("/var/lib/orvane/classes.ini, line 3: a quote that is never closed").
std::string StoreProblem(Root root);

} // namespace orvane::store
