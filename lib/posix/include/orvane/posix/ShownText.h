#pragma once

#include <string>
#include <string_view>

namespace orvane::posix {

// Names come from outside (a file name, a device's model, an md set name another machine
// wrote) and may hold bytes a terminal or a label acts on: ESC starts a control sequence, CR
// returns to the line's start and lets a later text overwrite it, BEL rings. Everything that
// shows such a name to a person goes through these, so no byte below 0x20, no DEL and no
// invalid UTF-8 of a name reaches a terminal or a label as it is.

// A name to show in a message: the name itself when it is valid UTF-8 without control
// characters, otherwise the name in $'...' with each such byte escaped (\e, \r, \a, \n, \t,
// \b, \f, \v, \\, \' or \xHH), as a shell would read it back: "disk\e[2J" -> $'disk\e[2J'.
std::string ShownName(std::string_view name);

// A word of a command line a person may copy into a POSIX shell: the word itself when every
// character is one a shell takes literally, 'quoted' when it is otherwise printable UTF-8,
// and $'...' when it holds a byte ShownName escapes. A relative name that the program would
// take for something else (a leading "-", read as an option, or "missing", read as an absent
// member) gets "./" before it, so it stays a file name: "missing" -> "./missing".
std::string ShellWord(std::string_view word);

// A line of text that may have names within it, made safe for a terminal as a last guard:
// each control byte (but a tab), DEL and each byte of invalid UTF-8 becomes \xHH. A newline
// within the text is escaped too: a printed message is one line.
std::string PrintableLine(std::string_view line);

// Whether text is valid UTF-8 with no control character (tab included) and no DEL.
bool IsPlainText(std::string_view text);

// text as a JSON string, quotes included: quote, backslash and control characters escaped,
// every other byte as it stands.
std::string JsonString(std::string_view text);

} // namespace orvane::posix
