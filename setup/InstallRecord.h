#pragma once

#include "platform/Store.h"

#include <string>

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

// Where FilePath points while setup runs: the staging folder's English catalogue.
std::string StartupCataloguePath();

// Start of the run: returns the FilePath found (empty when there is none), then points
// FilePath at StartupCataloguePath() and sets Language to "English".
std::string WriteStartupValues();

// The user quit on the path screen: a FilePath found at start is written back.
void WriteQuitValue(const std::string& savedFilePath);

// End of the installation work, complete or not: FilePath = the installation folder (without
// a trailing separator), PRDCODE = "RW5", PRDTYPE = "OVRW5".
void WriteFinalValues(const std::string& installFolder);

// The record's Language value; empty when the record or the value cannot be read.
std::string ReadLanguage();

} // namespace orvane::setup
