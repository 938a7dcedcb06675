#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

// Helpers of the installer tests: a temporary ORVANE_ROOT, a filled staging folder, desktop
// entry parsing and child processes.
namespace orvane::setup::test {

// A fresh temporary folder that is ORVANE_ROOT while the object lives; also makes setup's
// pauses zero (ORVANE_SPLASH_MS, ORVANE_INSTALL_PAUSE_MS). Everything goes when it is
// destroyed.
class TestRoot {
public:
    TestRoot();
    ~TestRoot();
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// Changes the current folder for the object's lifetime.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::string& folder);
    ~ScopedCurrentFolder();
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::string previous_;
};

void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644);
std::string ReadText(const std::string& path);
bool Exists(const std::string& path); // lstat: a dangling link exists too
mode_t PermissionBits(const std::string& path);
void MakeFolders(const std::string& path);

// The built message library, its catalogue folder and setup's programs.
std::string BuiltLibrary();
std::string CatalogueSourceFolder();

// What a staged file of the install table holds in the tests: a small real file of its kind
// (a shell script for programs, a BMP for pictures, an HTML page for the help). The library
// row is a copy of the built message library.
std::string StagedContent(const std::string& name);

// Fills folder with every file of the install table except those in skip, and the English
// and French catalogues.
void FillStagingFolder(const std::string& folder, const std::set<std::string>& skip = {});

// The install record's value, or nothing.
std::optional<std::string> RecordValue(const std::string& name);
void WriteRecordValue(const std::string& name, const std::string& value);

// A desktop entry as a desktop reads it: values unescaped, Exec split into arguments.
struct DesktopFile {
    std::map<std::string, std::string> values;
    std::vector<std::string> exec;
    bool executable = false;
};
std::optional<DesktopFile> ReadDesktopFile(const std::string& path);

// Splits an Exec value (already string-unescaped) into arguments by the quoting rules of
// desktop entries, with %% read as %.
std::vector<std::string> SplitExec(const std::string& exec);
// Undoes the string escapes \s \n \t \r \\ of a desktop entry value.
std::string UnescapeStringValue(const std::string& value);

struct ChildResult {
    int exitCode = -1;
    bool exitedNormally = false;
    std::string standardError;
    std::string standardOutput;
};

// Runs program with arguments in workingFolder, with the test environment plus
// QT_QPA_PLATFORM=offscreen and ORVANE_MESSAGEBOX_STDERR=1 (message boxes go to stderr
// as "[caption] text" and get their default answer), plus extra variables. Gives up after
// 60 s (exitedNormally false then).
ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder,
                     const std::map<std::string, std::string>& extraEnvironment = {});

// The folder the tests' installations copy from: ORVANE_ROOT + "/setup-folder".
std::string SetupFolderOfTest();

// A complete installation as setup makes it: fills the setup folder, writes the start-up
// record, binds the built library and runs the progress screen from the setup folder into
// the default installation path, answering Yes to the desktop question. Returns false if
// any of that failed.
bool InstallCompletely();

// Copies file to folder/name and keeps it executable.
void CopyProgram(const std::string& file, const std::string& folder, const std::string& name);

} // namespace orvane::setup::test
