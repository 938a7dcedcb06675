#pragma once

#include <string>
#include <vector>

// Desktop entries (freedesktop "Desktop Entry" files): what this platform has in place of
// shell links.
namespace orvane::setup {

struct DesktopEntry {
    std::string name;          // Name
    std::string program;       // the target: Exec runs it without arguments
    std::string workingFolder; // Path
    std::string comment;       // Comment (the link's description)
    std::string icon;          // Icon: an absolute path, or empty for none
};

// One argument of an Exec line. An argument holding a reserved character (blank, tab,
// newline, " ' \ > < ~ | & ; $ * ? # ( ) `) is put in double quotes, inside which ", `, $
// and \ get a backslash; a literal % is doubled in any case.
// Example: /opt/My "x"/a%b  ->  "/opt/My \"x\"/a%%b"
std::string QuoteExecArgument(const std::string& argument);

// A value of type string: backslash, newline, tab and carriage return become \\, \n, \t and
// \r, a leading blank becomes \s. Applied after the Exec quoting, so a backslash inside a
// quoted argument ends up as four backslashes in the file, as the format requires.
std::string EscapeStringValue(const std::string& value);

// The whole file: "[Desktop Entry]", Type=Application, Name, Exec, Path, Comment, Icon when
// there is one.
std::string FormatDesktopEntry(const DesktopEntry& entry);

// The file name of a link: the link name with ".desktop" in place of a final ".lnk"
// ("Uninstall Raid5.lnk" -> "Uninstall Raid5.desktop"); ".desktop" appended otherwise.
std::string DesktopFileName(const std::string& linkName);

// Writes the entry to path (replacing whatever is there, a link itself rather than its target,
// written whole through a new file and a rename) and makes it executable (mode 0755), as
// desktops require before they start a program from an entry. True on success.
bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry);

} // namespace orvane::setup
