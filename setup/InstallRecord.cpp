/*
 * Reads and writes the install record's string values through the store, and keeps the FilePath
 * found at start so that a quit can restore it.
 */
#include "InstallRecord.h"

#include "platform/Folders.h"

namespace orvane::setup {

void RegReadText(store::Root root, const std::string& key, const std::string& name,
                 std::string& text) {
    // A missing key leaves text untouched, so the caller's prior value survives; the callers shown
    // pass an empty string.
    if (!store::KeyExists(root, key))
        return;
    text = store::ReadValue(root, key, name).value_or("");
}

void RegWriteText(store::Root root, const std::string& key, const std::string& name,
                  const std::string& text) {
    store::WriteString(root, key, name, text);
}

std::string StartupCataloguePath() {
    // The catalogue's relative path is appended to the temporary folder directly, without
    // JoinPath.
    return folders::TempFolder() + "ovsetupdir/TervixEnglish.dat";
}

std::string WriteStartupValues() {
    std::string savedFilePath;
    // This read comes before the write below; otherwise the saved value would already be the
    // staging path.
    RegReadText(store::Root::ClassesRoot, kRecordKey, "FilePath", savedFilePath);
    RegWriteText(store::Root::ClassesRoot, kRecordKey, "FilePath", StartupCataloguePath());
    RegWriteText(store::Root::ClassesRoot, kRecordKey, "Language", "English");
    return savedFilePath;
}

void WriteQuitValue(const std::string& savedFilePath) {
    if (!savedFilePath.empty())
        RegWriteText(store::Root::ClassesRoot, kRecordKey, "FilePath", savedFilePath);
}

void WriteFinalValues(const std::string& installFolder) {
    std::string folder = installFolder;
    // Strips every trailing slash but keeps a lone root: /opt/x// becomes /opt/x, and / stays /.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    RegWriteText(store::Root::ClassesRoot, kRecordKey, "FilePath", folder);
    RegWriteText(store::Root::ClassesRoot, kRecordKey, "PRDCODE", "RW5");
    RegWriteText(store::Root::ClassesRoot, kRecordKey, "PRDTYPE", "OVRW5");
}

std::string ReadLanguage() {
    std::string language;
    RegReadText(store::Root::ClassesRoot, kRecordKey, "Language", language);
    return language;
}

} // namespace orvane::setup
