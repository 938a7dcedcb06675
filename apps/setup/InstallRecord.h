#pragma once

#include "orvane/platform/Store.h"

#include <string>
#include <utility>
#include <vector>

// The install record: key "OrvaneRWD5" of the classes root with the string values FilePath,
// Language, PRDCODE and PRDTYPE. setup writes it; raid reads FilePath at every start to find
// its files; the message library reads FilePath and Language to find its catalogue.
namespace orvane::setup {

inline constexpr const char* kRecordKey = "OrvaneRWD5";

// Reads one value as text. When the key does not exist, text is left as it was; when the key
// exists but the value does not, text becomes empty.
void RegReadText(store::Root root, const std::string& key, const std::string& name,
                 std::string& text);

// Writes one string value, creating the key. A failure is ignored, as everywhere in setup's
// record writes: the record is re-written by the next run.
void RegWriteText(store::Root root, const std::string& key, const std::string& name,
                  const std::string& text);

// The catalogue FilePath points at while setup runs: the English catalogue in the folder
// setup runs from.
std::string StartupCataloguePath(const std::string& setupFolder);

// The language of the user's locale, as the record names it: "French" when the first of
// LC_ALL, LC_MESSAGES and LANG that is set names French ("fr", "fr_FR.UTF-8", ...),
// "English" otherwise.
std::string LanguageOfLocale();

// What the record held before setup touched it: whether the user's store held it (a record
// read from the machine's store is left there), and its values.
struct RecordBefore {
    bool existed = false;
    std::vector<std::pair<std::string, std::string>> values; // name, text
    // The FilePath found, empty when there was none.
    std::string FilePath() const;
};

// Start of the run: keeps what the record holds, then points FilePath at the catalogue of
// setupFolder and sets Language to `language`, for the message library.
RecordBefore WriteStartupValues(const std::string& setupFolder, const std::string& language);

// A run that ends without installing (the user quit, a message failed, an installation was
// not to be replaced) leaves the record as it found it: no record when there was none.
void RestoreRecord(const RecordBefore& before);

// End of the installation work, complete or not: FilePath = the installation folder (without
// a trailing separator), PRDCODE = "RW5", PRDTYPE = "OVRW5".
void WriteFinalValues(const std::string& installFolder);

// The record's Language value; empty when the record or the value cannot be read.
std::string ReadLanguage();

} // namespace orvane::setup
