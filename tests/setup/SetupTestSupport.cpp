/*
 * Implements the installer tests' helpers: a temporary root folder wired in through environment
 * variables, file helpers, staging of every installable file, a desktop-entry reader that applies
 * the string unescaping and Exec quoting rules, a child-process runner and a complete scripted
 * installation. InstallCompletely chains the others in order: staging, start-up values, binding
 * the built library and running the progress dialog.
 */
#include "SetupTestSupport.h"

#include "InstallFileTable.h"
#include "InstallPaths.h"
#include "InstallProgressDialog.h"
#include "InstallRecord.h"
#include "MessageBinding.h"
#include "orvane/desktop/MessageBox.h"
#include "orvane/platform/Folders.h"
#include "orvane/platform/Store.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::setup::test {

namespace fs = std::filesystem;

TestRoot::TestRoot() {
    char pattern[] = "/tmp/orvane-setup-test-XXXXXX";
    // mkdtemp fills in the XXXXXX in place and creates the folder with mode 0700; if that fails,
    // the whole test process aborts.
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    path_ = pattern;
    setenv("ORVANE_ROOT", path_.c_str(), 1);
    setenv("ORVANE_SPLASH_MS", "0", 1);
    setenv("ORVANE_INSTALL_PAUSE_MS", "0", 1);
}

TestRoot::~TestRoot() {
    // Only ORVANE_ROOT is unset; the two pause variables stay at 0 for later tests. Removal errors
    // are ignored so that the destructor never throws.
    unsetenv("ORVANE_ROOT");
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder)
    : previous_(fs::current_path().string()) {
    // This overload throws std::filesystem::filesystem_error if the folder is missing; the
    // constructor then fails, so no destructor runs and the current folder stays as it was.
    fs::current_path(folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
    fs::current_path(previous_);
}

void WriteText(const std::string& path, const std::string& text, mode_t mode) {
    // Parent folders are created first so that a nested path can be written in one call.
    MakeFolders(fs::path(path).parent_path().string());
    {
        // The inner block closes the stream so the bytes are written before chmod; chmod then sets
        // the mode exactly, whatever the umask or the old file's mode.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        // ADD_FAILURE is non-fatal: the test goes on and chmod still runs.
        if (!out)
            ADD_FAILURE() << "cannot write " << path;
    }
    chmod(path.c_str(), mode);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened reads as an empty string, not an error.
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

mode_t PermissionBits(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return 0;
    // 07777 keeps the setuid, setgid and sticky bits as well as rwx; a path that stat cannot reach
    // yields 0, which also fails every permission check.
    return info.st_mode & 07777;
}

void MakeFolders(const std::string& path) {
    std::error_code ignored;
    fs::create_directories(path, ignored);
}

std::string BuiltLibrary() {
    return ORVANE_TEXTPICK_LIBRARY;
}

std::string CatalogueSourceFolder() {
    return ORVANE_CATALOGUE_SOURCE_DIR;
}

std::string StagedContent(const std::string& name) {
    if (name == "TextPickRWD5.dll")
        return ReadText(BuiltLibrary());
    // With no dot, rfind gives npos and npos + 1 wraps to 0, so the extension is the whole name;
    // the third test catches that case. Example: MOTION.avi gives avi.
    const std::string extension = name.substr(name.rfind('.') + 1);
    if (extension == "exe" || extension == "bat" || name.find('.') == std::string::npos)
        return "#!/bin/sh\n# " + name + " of the test staging folder\necho " + name + "\n";
    if (extension == "BMP" || extension == "bmp") {
        // A tiny picture, different for every name.
        QImage picture(4, 3, QImage::Format_RGB888);
        // Hashing the name picks the colour, so pictures for different names almost surely differ;
        // fromRgb ignores the alpha byte.
        picture.fill(QColor::fromRgb(static_cast<QRgb>(std::hash<std::string>{}(name))));
        // QImage saves only to a file, so the picture goes to a temporary file named by the
        // process id, is read back, and is removed.
        const std::string path = fs::temp_directory_path().string() + "/orvane-picture-" +
                                 std::to_string(getpid()) + ".bmp";
        picture.save(QString::fromStdString(path), "BMP");
        std::string bytes = ReadText(path);
        fs::remove(path);
        return bytes;
    }
    if (extension == "chm")
        return "<!DOCTYPE html><html><body><h1>Orvane for RAID 5</h1></body></html>\n";
    // MOTION.avi: the start of a RIFF AVI file is enough for a file that is only copied.
    return std::string("RIFF\x04\x00\x00\x00"
                       "AVI ",
                       12);
}

void FillStagingFolder(const std::string& folder, const std::set<std::string>& skip) {
    MakeFolders(folder);
    for (const InstallFileRow& row : kInstallFileTable) {
        const std::string name(row.name);
        if (skip.count(name) != 0)
            continue;
        const std::string extension = name.substr(name.rfind('.') + 1);
        // Programs in the table get 0755 and everything else 0644; the command-line programs below
        // are always 0755.
        const bool program = extension == "exe" || extension == "bat" || extension == "dll";
        WriteText(folder + "/" + name, StagedContent(name), program ? 0755 : 0644);
    }
    for (const std::string_view program : kCommandLinePrograms) {
        const std::string name(program);
        if (skip.count(name) == 0)
            WriteText(folder + "/" + name, StagedContent(name), 0755);
    }
    // The two catalogues are copied from the source folder and are written whatever skip holds.
    for (const char* catalogue : {"TervixEnglish.dat", "TervixFrench.dat"})
        WriteText(folder + "/" + catalogue, ReadText(CatalogueSourceFolder() + "/" + catalogue));
}

std::optional<std::string> RecordValue(const std::string& name) {
    return store::ReadValue(store::Root::ClassesRoot, kRecordKey, name);
}

void WriteRecordValue(const std::string& name, const std::string& value) {
    // An ASSERT in a helper returns only from the helper; the calling test continues unless it
    // checks for a fatal failure.
    ASSERT_TRUE(store::WriteString(store::Root::ClassesRoot, kRecordKey, name, value));
}

std::string UnescapeStringValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash as the last character is kept as it stands.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        switch (next) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        // Any other escaped character stands for itself, so two backslashes give one.
        default:
            out += next;
        }
    }
    return out;
}

// Example: "/a b/100%%" x splits into /a b/100% and x. Only a space separates arguments, runs of
// spaces make no empty arguments, and a quote inside a word joins the quoted part to it, so a"b c"
// is one argument, ab c.
std::vector<std::string> SplitExec(const std::string& exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                current += '%';
                ++i;
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ') {
            if (inArgument)
                arguments.push_back(current);
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        // An opening quote marks the argument as present, so "" yields an empty argument.
        if (c == '"')
            quoted = true;
        else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%')
            current += exec[++i];
        else
            current += c;
    }
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

std::optional<DesktopFile> ReadDesktopFile(const std::string& path) {
    if (!Exists(path))
        return std::nullopt;
    DesktopFile file;
    std::istringstream lines(ReadText(path));
    std::string line;
    bool inEntry = false;
    // Lines before the header are ignored; once the header is seen, every key=value line is read,
    // even after another group header, and a repeated key keeps its last value.
    while (std::getline(lines, line)) {
        if (line == "[Desktop Entry]") {
            inEntry = true;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inEntry || equals == std::string::npos)
            continue;
        file.values[line.substr(0, equals)] = UnescapeStringValue(line.substr(equals + 1));
    }
    if (!inEntry)
        return std::nullopt;
    // operator[] inserts an empty Exec when the key is missing, and that splits into no arguments.
    file.exec = SplitExec(file.values["Exec"]);
    // Executable means all three execute bits are set, not just the owner's.
    file.executable = (PermissionBits(path) & 0111) == 0111;
    return file;
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder,
                     const std::map<std::string, std::string>& extraEnvironment) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ORVANE_MESSAGEBOX_STDERR"), QStringLiteral("1"));
    // Extra variables are inserted last, so they can override the two above.
    for (const auto& [name, value] : extraEnvironment)
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(workingFolder));
    QStringList args;
    for (const std::string& argument : arguments)
        args << QString::fromStdString(argument);
    process.start(QString::fromStdString(program), args);
    ChildResult result;
    // A timeout, or a program that never started, leaves exitCode at -1 and exitedNormally false,
    // and standard output is not collected.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        result.standardError = process.readAllStandardError().toStdString();
        return result;
    }
    result.exitedNormally = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.standardError = process.readAllStandardError().toStdString();
    result.standardOutput = process.readAllStandardOutput().toStdString();
    return result;
}

std::string SetupFolderOfTest() {
    return folders::Prefix() + "/setup-folder";
}

bool InstallCompletely() {
    ScriptedMessageBoxes boxes;
    // The one queued Yes answers the desktop question; the final check requires that exactly one
    // box was shown.
    boxes.QueueAnswer(BoxAnswer::Yes);
    const std::string setupFolder = SetupFolderOfTest();
    FillStagingFolder(setupFolder);
    WriteStartupValues(setupFolder, "English");
    const std::string installPath = DefaultInstallPath();
    MakeFolders(installPath);
    MakeFolders(folders::DesktopFolder());
    MessageBinding binding;
    if (binding.Bind(BuiltLibrary()) != MessageBinding::BindResult::Bound)
        return false;
    InstallProgressDialog screen(
        binding, {setupFolder, installPath, folders::WindowsFolder(), folders::SystemFolder()});
    if (!screen.Initialise())
        return false;
    screen.exec();
    return screen.RecordWritten() && boxes.Shown().size() == 1;
}

void CopyProgram(const std::string& file, const std::string& folder, const std::string& name) {
    MakeFolders(folder);
    const std::string target = folder + "/" + name;
    // An existing target is overwritten, and the mode is forced to 0755 whatever the source's
    // mode.
    fs::copy_file(file, target, fs::copy_options::overwrite_existing);
    chmod(target.c_str(), 0755);
}

} // namespace orvane::setup::test
