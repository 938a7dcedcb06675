#include "MessageBinding.h"

#include "InstallPaths.h"
#include "InstallRecord.h"
#include "orvane/desktop/MessageBox.h"

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::setup {
namespace {

using GetMsgFunction = int (*)(int, char*);

// Code that setup runs must not be replaceable by other users: the library and its folder
// belong to the user or to root and are writable by nobody else.
bool IsTrusted(const struct stat& info) {
    const bool ownerOk = info.st_uid == geteuid() || info.st_uid == 0;
    return ownerOk && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsTrustedLibrary(const std::string& path) {
    struct stat file {};
    struct stat folder {};
    return lstat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) && IsTrusted(file) &&
           stat(ParentFolder(path).c_str(), &folder) == 0 && IsTrusted(folder);
}

} // namespace

MessageBinding::BindResult MessageBinding::Bind(const std::string& libraryPath) {
    const std::string language = ReadLanguage();
    if (language.empty())
        return BindResult::NoLanguage;
    messageBase = language == "French" ? 8 : 6;

    if (libraryPath.empty() || libraryPath.front() != '/' || !IsTrustedLibrary(libraryPath))
        return BindResult::LibraryMissing;
    library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return BindResult::LibraryMissing;
    if (dlsym(library, "GetMSG") == nullptr)
        return BindResult::ExportMissing;
    for (int number = 0; number < messageBase; ++number) {
        if (!Fetch(number))
            return BindResult::TextFailed;
    }
    return BindResult::Bound;
}

std::optional<std::string> MessageBinding::Fetch(int number) {
    if (library == nullptr)
        return std::nullopt;
    const auto getMsg = reinterpret_cast<GetMsgFunction>(dlsym(library, "GetMSG"));
    if (getMsg == nullptr || getMsg(number, messageBuffer.data()) == 0)
        return std::nullopt;
    // The library promises a NUL within 256 bytes; the last byte is forced so a faulty
    // library cannot make the read run past the buffer.
    messageBuffer.back() = '\0';
    return std::string(messageBuffer.data());
}

std::optional<std::string> MessageBinding::FetchOrReport(int number) {
    std::optional<std::string> text = Fetch(number);
    if (!text)
        ShowMessageBox(kTextFailedText, BoxIcon::Error);
    return text;
}

const char* BindFailureText(MessageBinding::BindResult result) {
    switch (result) {
    case MessageBinding::BindResult::Bound:
        return "";
    case MessageBinding::BindResult::NoLanguage:
        return kNoLanguageText;
    case MessageBinding::BindResult::LibraryMissing:
        return kNoLibraryText;
    case MessageBinding::BindResult::ExportMissing:
        return kNoExportText;
    case MessageBinding::BindResult::TextFailed:
        return kTextFailedText;
    }
    return "";
}

std::string LibraryPathIn(const std::string& setupFolder) {
    return setupFolder.empty() ? std::string() : JoinPath(setupFolder, kMessageLibraryName);
}

} // namespace orvane::setup
