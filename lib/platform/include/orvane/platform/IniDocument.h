#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The contents of one store file: keys, each holding named text values. Key paths use "/"
// between levels ("OV Windows/Model"); the empty path is the top level.
//
// The file form is the INI dialect that QSettings reads and writes, so either side can read
// the other's files:
//
//   [OV%20Windows\Model]        a section per key: levels joined by "\", every character
//   Disk0="ST3500418AS"         other than A-Z a-z 0-9 _ - . escaped as %XX or %UXXXX
//
// Values are written in double quotes with C escapes (\" \\ \n \xHH ...), and a text that
// starts with "@" gets a second "@". Reading is strict: a line that is not blank, a comment
// (";" or "#"), a [section] or a name=value line, an unterminated quote or section, or text
// that is not UTF-8 makes the whole file malformed, so a damaged file is never half-read and
// never overwritten with what was understood of it.
namespace orvane::store {

struct IniParseResult;

class IniDocument {
public:
    static IniParseResult Parse(std::string_view text);

    // The file text. Keys come out sorted; a key without values still gets its section, so
    // a created key survives a round trip.
    std::string Serialize() const;

    // True when the key exists itself or through one of its subkeys.
    bool HasKey(const std::string& key) const;

    // The value's text, or null when the key or the value is missing.
    const std::string* Value(const std::string& key, const std::string& name) const;

    // Each returns true when it changed the document.
    bool CreateKey(const std::string& key);
    bool SetValue(const std::string& key, const std::string& name, const std::string& value);
    bool RemoveTree(const std::string& key);

    // True when the text is valid UTF-8 without NUL bytes: what a key, name or value must be
    // to survive a round trip through the file.
    static bool IsStorableText(std::string_view text);

    // A key path in the document's form: "\" becomes "/", separators at either end go.
    static std::string NormalKey(std::string_view key);

private:
    std::map<std::string, std::map<std::string, std::string>> keys_;
};

struct IniParseResult {
    std::optional<IniDocument> document; // set when the text parsed
    int errorLine = 0;                   // 1-based line of the first fault, else 0
    std::string error;                   // what is wrong there
};

} // namespace orvane::store
