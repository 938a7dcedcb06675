/*
 * Reads and writes the install record in the store. WriteStartupValues saves the record's four
 * values and then points FilePath and Language at setup's own catalogue. The run then ends either
 * with WriteFinalValues or with RestoreRecord, which puts the saved state back.
 */
#include "InstallRecord.h"

#include "InstallPaths.h"

#include <cstdlib>

namespace orvane::setup {

void RegReadText(store::Root root, const std::string& key, const std::string& name,
                 std::string& text) {
    if (!store::KeyExists(root, key))
        return;
    text = store::ReadValue(root, key, name).value_or("");
}

void RegWriteText(store::Root root, const std::string& key, const std::string& name,
                  const std::string& text) {
    store::WriteString(root, key, name, text);
}

std::string StartupCataloguePath(const std::string& setupFolder) {
    return JoinPath(setupFolder, "TervixEnglish.dat");
}

std::string LanguageOfLocale() {
    // The first non-empty variable decides even when it names no French locale: LC_ALL=C with
    // LANG=fr_FR gives English.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        const std::string locale = value;
        // "fr" must stand alone or be followed by a territory, encoding or modifier: "fr", "fr_CA"
        // and "fr.UTF-8" are French, while "fra" is not.
        const bool french = locale.rfind("fr", 0) == 0 && (locale.size() == 2 || locale[2] == '_' ||
                                                           locale[2] == '.' || locale[2] == '@');
        return french ? "French" : "English";
    }
    return "English";
}

namespace {
constexpr const char* kRecordValues[] = {"FilePath", "Language", "PRDCODE", "PRDTYPE"};
} // namespace

std::string RecordBefore::FilePath() const {
    for (const auto& [name, text] : values) {
        if (name == "FilePath")
            return text;
    }
    return {};
}

RecordBefore WriteStartupValues(const std::string& setupFolder, const std::string& language) {
    using store::Root;
    RecordBefore before;
    // existed asks the user's store only, while the values are read through the classes root.
    // Values seen only from the machine's store are therefore saved, but with existed false they
    // are not written back.
    before.existed = store::KeyExistsInUserStore(Root::ClassesRoot, kRecordKey);
    for (const char* name : kRecordValues) {
        if (auto text = store::ReadValue(Root::ClassesRoot, kRecordKey, name))
            before.values.emplace_back(name, std::move(*text));
    }
    store::WriteStrings(Root::ClassesRoot,
                        {{kRecordKey, "FilePath", StartupCataloguePath(setupFolder)},
                         {kRecordKey, "Language", language}});
    return before;
}

void RestoreRecord(const RecordBefore& before) {
    using store::Root;
    // The key is removed in every case, so values the run wrote, such as the startup FilePath, do
    // not survive; a record that had no saved values is recreated empty.
    store::DeleteKeyTree(Root::ClassesRoot, kRecordKey);
    if (!before.existed)
        return;
    std::vector<store::StoreValue> values;
    for (const auto& [name, text] : before.values)
        values.push_back({kRecordKey, name, text});
    if (values.empty())
        store::CreateKey(Root::ClassesRoot, kRecordKey);
    else
        store::WriteStrings(Root::ClassesRoot, values);
}

void WriteFinalValues(const std::string& installFolder) {
    std::string folder = installFolder;
    // Trailing separators are dropped but a lone "/" is kept: "/opt/x/" is stored as "/opt/x".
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
