/*
 * Converts between the key tree, a sorted map from normalized "/" key paths to name/value maps,
 * and QSettings-style INI text. Parse checks the raw bytes first (byte order mark dropped, then
 * NUL and UTF-8 checks) and then reads line by line. It carries the current section forward, so
 * each name=value lands under that section joined with any levels in its name. Serialize walks the
 * map in key order and writes each key as a section through the escape helpers, which
 * UnescapeKeyPart and UnescapeValue undo on reading. Every public lookup and edit passes its key
 * through NormalKey, so "\" and "/" forms reach one entry.
 */
#include "orvane/platform/IniDocument.h"

#include "orvane/platform/Utf8.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <vector>

namespace orvane::store {
namespace {

// QSettings keeps its top-level values in a section of this name, and writes a real key of
// that name as "%General".
const QString kTopLevelSection = QStringLiteral("General");

// Gives the value of a hexadecimal digit and -1 for anything else; it also serves for octal
// digits, which the caller caps by base.
int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool IsKeyLiteral(char16_t u) {
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '-' || u == '.';
}

// Writes value as the given number of hex digits, most significant first: 0xE9 with 2 digits gives
// "E9".
void AppendHex(QString& out, unsigned value, int digits) {
    static const char kHex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += QChar(kHex[(value >> shift) & 0xF]);
}

// One level of a key path, or a value name: "OV Windows" -> "OV%20Windows".
QString EscapeKeyPart(const std::string& part) {
    QString out;
    // Works on UTF-16 units, so a character beyond U+FFFF becomes two surrogate units, each
    // written as its own %UXXXX.
    for (const QChar c : QString::fromUtf8(part.data(), qsizetype(part.size()))) {
        const char16_t u = c.unicode();
        if (IsKeyLiteral(u)) {
            out += c;
        } else if (u <= 0xFF) {
            out += '%';
            AppendHex(out, u, 2);
        } else {
            out += QStringLiteral("%U");
            AppendHex(out, u, 4);
        }
    }
    return out;
}

QString EscapeKeyPath(const std::string& key) {
    if (key.empty())
        return kTopLevelSection;
    // Only the whole top-level key named "General" is escaped this way, so it is not read back as
    // the top level.
    if (key == kTopLevelSection.toStdString())
        return '%' + kTopLevelSection;
    QString out;
    std::string::size_type start = 0;
    while (true) {
        // On the last level slash is npos, so substr takes the rest: "OV Windows/Model" gives
        // "OV%20Windows\Model".
        const auto slash = key.find('/', start);
        out += EscapeKeyPart(key.substr(start, slash - start));
        if (slash == std::string::npos)
            return out;
        out += '\\';
        start = slash + 1;
    }
}

// The reverse of EscapeKeyPart: %XX and %UXXXX decoded.
std::string UnescapeKeyPart(QStringView text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // i + 5 < size ensures all four digits exist. A non-hex digit makes value -1 and the text
        // falls through; since U is no hex digit, the % then stays literal.
        if (c == '%' && i + 5 < text.size() && text[i + 1] == 'U') {
            int value = 0;
            for (int k = 2; k <= 5 && value >= 0; ++k)
                value = HexDigit(text[i + k]) < 0 ? -1 : value * 16 + HexDigit(text[i + k]);
            if (value >= 0) {
                out += QChar(char16_t(value));
                i += 5;
                continue;
            }
        }
        // A % not followed by two hex digits is kept as it is.
        if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += QChar(char16_t(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
            continue;
        }
        out += c;
    }
    // Converting back to UTF-8 joins two decoded surrogate units into the one character that
    // EscapeKeyPart split.
    return out.toStdString();
}

// An escaped key path ("OV%20Windows\Model") split at its separators ("\", or "/" as
// QSettings also reads it) and decoded, empty levels dropped.
std::vector<std::string> SplitKeyPath(QStringView text) {
    std::vector<std::string> parts;
    qsizetype start = 0;
    // Letting i reach size closes the last level, and i > start drops empty levels, so "a\\b/"
    // gives a and b.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\\' && text[i] != '/')
            continue;
        if (i > start)
            parts.push_back(UnescapeKeyPart(text.mid(start, i - start)));
        start = i + 1;
    }
    return parts;
}

// Only the first count parts are joined, so count = size - 1 leaves out a trailing value name.
std::string JoinKeyPath(const std::vector<std::string>& parts, std::size_t count) {
    std::string key;
    for (std::size_t i = 0; i < count; ++i)
        key += (i ? "/" : "") + parts[i];
    return key;
}

QString EscapeValue(const std::string& value) {
    QString text = QString::fromUtf8(value.data(), qsizetype(value.size()));
    // QSettings reads a leading "@" as a type tag; "@@" stands for a plain "@".
    if (text.startsWith('@'))
        text.prepend('@');
    QString out = QStringLiteral("\"");
    bool escapeHexDigit = false; // a digit after \xHH would otherwise extend the escape
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '\\') {
            out += '\\';
            out += c;
            escapeHexDigit = false;
        } else if (u < 0x20 || u == 0x7F || (escapeHexDigit && HexDigit(c) >= 0)) {
            out += QStringLiteral("\\x");
            AppendHex(out, u, 2);
            escapeHexDigit = true;
        } else {
            out += c;
            escapeHexDigit = false;
        }
    }
    out += '"';
    return out;
}

// The text of a value as written after "=" (leading blanks already removed). Quotes may
// enclose any part; blanks outside quotes at the end are dropped; C escapes work inside and
// outside quotes. Nothing when the text is malformed (error says why).
std::optional<QString> UnescapeValue(QStringView text, std::string& error) {
    QString out;
    // Unquoted trailing blanks drop off at the truncate below; quoted and escaped blanks stay,
    // because both of them move keep.
    qsizetype keep = 0; // length of out up to its last quoted or non-blank character
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '"') {
            // Quotes only toggle and are never copied: "ab"cd reads abcd.
            quoted = !quoted;
            keep = out.size();
            continue;
        }
        if (c != '\\') {
            out += c;
            if (quoted || !c.isSpace())
                keep = out.size();
            continue;
        }
        if (++i == text.size()) {
            error = "the line ends in a lone backslash";
            return std::nullopt;
        }
        const QChar e = text[i];
        switch (e.unicode()) {
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        case 'x':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
            // Hex and octal escapes take every digit that follows: \x41B is U+041B, and an 8 or 9
            // ends an octal run.
            const int base = e == 'x' ? 16 : 8;
            // An octal escape's first digit is the escape character itself, so j starts at i.
            qsizetype j = e == 'x' ? i + 1 : i;
            unsigned value = 0;
            const qsizetype first = j;
            for (; j < text.size(); ++j) {
                const int digit = HexDigit(text[j]);
                if (digit < 0 || digit >= base)
                    break;
                value = value * base + unsigned(digit);
                // Checked after each digit, so the value never grows past one UTF-16 unit.
                if (value > 0xFFFF) {
                    error = "a character escape beyond U+FFFF";
                    return std::nullopt;
                }
            }
            if (j == first) {
                error = "a \\x escape without digits";
                return std::nullopt;
            }
            out += QChar(char16_t(value));
            // j is the first character after the digits, and the loop's ++i moves onto it.
            i = j - 1;
            break;
        }
        default: // \" \' \? \\ and any other character stand for themselves
            out += e;
            break;
        }
        keep = out.size();
    }
    if (quoted) {
        error = "a quote that is never closed";
        return std::nullopt;
    }
    out.truncate(keep);

    // QSettings' type tags: "@@" is a plain "@"; a string or byte array tag holds text.
    if (out.startsWith(QStringLiteral("@@")))
        out.remove(0, 1);
    else if (out == QStringLiteral("@Invalid()"))
        out.clear();
    else
        for (const QString& tag : {QStringLiteral("@String("), QStringLiteral("@ByteArray(")})
            if (out.startsWith(tag) && out.endsWith(')'))
                out = out.mid(tag.size(), out.size() - tag.size() - 1);
    return out;
}

} // namespace

bool IniDocument::IsStorableText(std::string_view text) {
    return text.find('\0') == std::string_view::npos && IsUtf8(text);
}

std::string IniDocument::NormalKey(std::string_view key) {
    std::string out;
    for (const char c : key) {
        const char sep = c == '\\' ? '/' : c;
        // Backslashes become slashes, and leading or repeated separators are skipped: "\OV
        // Windows\\Model/" gives "OV Windows/Model".
        if (sep == '/' && (out.empty() || out.back() == '/'))
            continue;
        out += sep;
    }
    while (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

IniParseResult IniDocument::Parse(std::string_view bytes) {
    IniParseResult result;
    // Returns a copy of result with the fault set and no document.
    auto fail = [&result](int line, std::string why) {
        result.errorLine = line;
        result.error = std::move(why);
        return result;
    };

    // A leading UTF-8 byte order mark is dropped before any check.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    // The line reported is one plus the number of newlines before the NUL.
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos)
        return fail(int(std::count(bytes.begin(), bytes.begin() + nul, '\n')) + 1,
                    "a NUL byte (not a text file)");
    // The whole text is checked before any line is parsed, so a bad byte late in the file fails it
    // without a partial document.
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0)
            return fail(int(std::count(bytes.begin(), bytes.begin() + i, '\n')) + 1,
                        "text that is not UTF-8");
        i += length;
    }
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));

    IniDocument document;
    std::string section;
    int lineNumber = 0;
    // Splitting on \n and then trimming also removes a \r, so CRLF files read the same.
    for (const QStringView rawLine : QStringView(text).split('\n')) {
        ++lineNumber;
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            if (close < 0)
                return fail(lineNumber, "a [section] without its closing bracket");
            if (!line.mid(close + 1).trimmed().isEmpty())
                return fail(lineNumber, "text after a [section]");
            const QStringView name = line.mid(1, close - 1).trimmed();
            // The name is compared before decoding: [General] is the top level, and [%General] is
            // the key named General.
            if (name == kTopLevelSection) {
                section.clear();
            } else if (name == '%' + kTopLevelSection) {
                section = kTopLevelSection.toStdString();
            } else {
                const std::vector<std::string> parts = SplitKeyPath(name);
                section = JoinKeyPath(parts, parts.size());
            }
            // try_emplace keeps a section without values as a key, and a repeated section keeps
            // the values read earlier.
            document.keys_.try_emplace(section);
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return fail(lineNumber, "a line that is neither a [section] nor a name=value line");
        // Value lines before any [section] fall under the top level; the name may itself hold key
        // levels.
        const std::vector<std::string> parts = SplitKeyPath(line.left(equals).trimmed());
        if (parts.empty())
            return fail(lineNumber, "a value without a name");
        std::string error;
        const std::optional<QString> value = UnescapeValue(line.mid(equals + 1).trimmed(), error);
        if (!value)
            return fail(lineNumber, error);
        // "Model\Disk0=..." in section [OV Windows] is value Disk0 of key "OV Windows/Model".
        const std::string subkey = JoinKeyPath(parts, parts.size() - 1);
        const std::string key = section.empty()  ? subkey
                                : subkey.empty() ? section
                                                 : section + '/' + subkey;
        // When a name repeats for one key, the last line's value wins.
        document.keys_[key][parts.back()] = value->toStdString();
    }
    result.document = std::move(document);
    return result;
}

std::string IniDocument::Serialize() const {
    QString out;
    // std::map yields the keys sorted, so the top level "" comes first as [General]; a blank line
    // separates sections.
    for (const auto& [key, values] : keys_) {
        if (!out.isEmpty())
            out += '\n';
        out += '[' + EscapeKeyPath(key) + QStringLiteral("]\n");
        for (const auto& [name, value] : values)
            out += EscapeKeyPart(name) + '=' + EscapeValue(value) + '\n';
    }
    return out.toStdString();
}

bool IniDocument::HasKey(const std::string& key) const {
    const std::string normal = NormalKey(key);
    // The empty path asks whether the document holds any key at all.
    if (normal.empty())
        return !keys_.empty();
    if (keys_.contains(normal))
        return true;
    const std::string prefix = normal + '/';
    // Every subkey sorts directly from normal + "/", so lower_bound reaches the first one if any
    // exists; "OV Windows X" never matches because the prefix ends in "/".
    const auto sub = keys_.lower_bound(prefix);
    return sub != keys_.end() && sub->first.compare(0, prefix.size(), prefix) == 0;
}

const std::string* IniDocument::Value(const std::string& key, const std::string& name) const {
    const auto it = keys_.find(NormalKey(key));
    if (it == keys_.end())
        return nullptr;
    // The value name is matched exactly, without normalizing.
    const auto value = it->second.find(name);
    return value == it->second.end() ? nullptr : &value->second;
}

bool IniDocument::CreateKey(const std::string& key) {
    // Inserts only this one key, not its parents, and HasKey finds the parents through it; returns
    // false when the key already existed.
    return keys_.try_emplace(NormalKey(key)).second;
}

bool IniDocument::SetValue(const std::string& key, const std::string& name,
                           const std::string& value) {
    // The key is created when missing, even if the value then turns out unchanged.
    auto& values = keys_[NormalKey(key)];
    const auto [it, inserted] = values.try_emplace(name, value);
    if (inserted)
        return true;
    // Writing the same text counts as no change, so callers can skip rewriting the file.
    if (it->second == value)
        return false;
    it->second = value;
    return true;
}

bool IniDocument::RemoveTree(const std::string& key) {
    const std::string normal = NormalKey(key);
    bool removed = false;
    // The empty path removes every key.
    if (normal.empty()) {
        removed = !keys_.empty();
        keys_.clear();
        return removed;
    }
    removed = keys_.erase(normal) > 0;
    const std::string prefix = normal + '/';
    // Subkeys lie in one run starting at lower_bound(prefix), so erasing stops at the first key
    // without the prefix.
    for (auto it = keys_.lower_bound(prefix);
         it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        it = keys_.erase(it);
        removed = true;
    }
    return removed;
}

} // namespace orvane::store
