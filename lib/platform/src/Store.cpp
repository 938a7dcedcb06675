/*
 * Reads and writes named values under keys in INI store files, one file per Root, each with a user
 * copy and a machine copy. A read goes to the user file when that file holds the key and to the
 * machine file otherwise. Every write goes to the user file through UpdateStoreFile, which applies
 * a change callback to the freshly loaded document and rewrites the file only when the callback
 * reports a change. Text is checked with IsStorableText before any write starts.
 */
#include "orvane/platform/Store.h"

#include "orvane/platform/Folders.h"
#include "orvane/platform/StoreFile.h"

#include <cerrno>
#include <sys/stat.h>

namespace orvane::store {
namespace {

const char* FileName(Root root) {
    switch (root) {
    case Root::ClassesRoot:
        return "classes.ini";
    case Root::LocalMachine:
        return "machine.ini";
    case Root::CurrentUser:
        return "user.ini";
    }
    // Reached only for a Root value outside the three named cases, such as one cast from an
    // integer.
    return "store.ini";
}

std::string UserFile(Root root) {
    return folders::UserStoreFolder() + '/' + FileName(root);
}

std::string MachineFile(Root root) {
    return folders::MachineStoreFolder() + '/' + FileName(root);
}

// The machine's store is read by every user; a user's own store is theirs alone.
mode_t NewFileMode() {
    return folders::IsRootUser() ? 0644 : 0600;
}

// The document a read of the key goes to: the user's store when the key exists there, else
// the machine's store. Nothing when the store file that decides cannot be read: a damaged
// user store does not silently turn into the machine's answers.
std::optional<IniDocument> DocumentFor(Root root, const std::string& key) {
    LoadedFile user = LoadStoreFile(UserFile(root));
    if (user.state == FileState::Unreadable || user.state == FileState::Malformed)
        return std::nullopt;
    // When the user and machine paths are the same, loading the machine file would only reread
    // this one, so this document answers even without the key.
    if (user.document.HasKey(key) || UserFile(root) == MachineFile(root))
        return std::move(user.document);
    LoadedFile machine = LoadStoreFile(MachineFile(root));
    if (machine.state == FileState::Unreadable || machine.state == FileState::Malformed)
        return std::nullopt;
    return std::move(machine.document);
}

bool Update(Root root, const std::function<bool(IniDocument&)>& change) {
    return UpdateStoreFile(UserFile(root), NewFileMode(), change);
}

bool Storable(const std::string& text) {
    return IniDocument::IsStorableText(text);
}

} // namespace

std::optional<std::string> ReadValue(Root root, const std::string& key, const std::string& name) {
    const std::optional<IniDocument> document = DocumentFor(root, key);
    if (!document)
        return std::nullopt;
    const std::string* value = document->Value(key, name);
    // The value is copied out because the document is local to this call.
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

bool KeyExists(Root root, const std::string& key) {
    const std::optional<IniDocument> document = DocumentFor(root, key);
    return document && document->HasKey(key);
}

bool KeyExistsInUserStore(Root root, const std::string& key) {
    const LoadedFile user = LoadStoreFile(UserFile(root));
    return user.state == FileState::Ok && user.document.HasKey(key);
}

bool CreateKey(Root root, const std::string& key) {
    // A key that normalizes to empty would name the whole store, so it is refused here, as in
    // DeleteKeyTree.
    if (!Storable(key) || IniDocument::NormalKey(key).empty())
        return false;
    return Update(root, [&](IniDocument& document) { return document.CreateKey(key); });
}

bool WriteString(Root root, const std::string& key, const std::string& name,
                 const std::string& value) {
    // One value takes the batch path, so it gets the same checks and a single locked update.
    return WriteStrings(root, {{key, name, value}});
}

bool WriteStrings(Root root, const std::vector<StoreValue>& values) {
    // Every entry is checked before anything is written, so one bad entry leaves the file
    // untouched; an empty name is refused.
    for (const StoreValue& v : values)
        if (!Storable(v.key) || !Storable(v.name) || !Storable(v.value) || v.name.empty())
            return false;
    return Update(root, [&](IniDocument& document) {
        bool changed = false;
        for (const StoreValue& v : values)
            changed = document.SetValue(v.key, v.name, v.value) || changed;
        return changed;
    });
}

bool DeleteKeyTree(Root root, const std::string& key) {
    if (IniDocument::NormalKey(key).empty())
        return false; // never the whole store
    struct stat info {};
    // Only a missing user file returns early; other stat failures fall through to Update, which
    // reports them. The machine file is never edited, so a key stored there can still be read
    // afterwards.
    if (::stat(UserFile(root).c_str(), &info) != 0 && errno == ENOENT)
        return true; // nothing stored, nothing to delete
    return Update(root, [&](IniDocument& document) { return document.RemoveTree(key); });
}

std::string StoreProblem(Root root) {
    std::string problems;
    // The user file comes first, so its problem leads; when both paths give the same message, it
    // is added once.
    for (const std::string& path : {UserFile(root), MachineFile(root)}) {
        const LoadedFile file = LoadStoreFile(path);
        if (!file.problem.empty() && problems.find(file.problem) == std::string::npos)
            problems += (problems.empty() ? "" : "; ") + file.problem;
    }
    return problems;
}

} // namespace orvane::store
