// orvane-store-tool: the store from the command line, for tests that need another process
// (or another user) on the same store.
//
//   orvane-store-tool read ROOT KEY NAME            prints the value; status 3 when absent
//   orvane-store-tool exists ROOT KEY               status 0 when the key exists, else 3
//   orvane-store-tool write ROOT KEY NAME VALUE     status 4 when the store refused
//   orvane-store-tool create ROOT KEY
//   orvane-store-tool delete ROOT KEY
//   orvane-store-tool writes ROOT KEY PREFIX COUNT  COUNT separate writes: PREFIXi = "i"
//   orvane-store-tool alternate ROOT KEY NAME A B COUNT  writes A, B, A, ... COUNT times
//   orvane-store-tool problem ROOT                  prints StoreProblem
//   orvane-store-tool folders                       prints every folder as name=path
// ROOT is classes, machine or user.

#include "orvane/platform/Folders.h"
#include "orvane/platform/Store.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using orvane::store::Root;

bool ParseRoot(const std::string& text, Root& root) {
    if (text == "classes")
        root = Root::ClassesRoot;
    else if (text == "machine")
        root = Root::LocalMachine;
    else if (text == "user")
        root = Root::CurrentUser;
    else
        return false;
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: orvane-store-tool read|exists|write|create|delete|writes|"
                         "alternate|problem|folders ...\n");
    return 2;
}

int Status(bool ok) {
    return ok ? 0 : 4;
}

} // namespace

int main(int argc, char** argv) {
    namespace store = orvane::store;
    namespace folders = orvane::folders;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage();
    const std::string& command = args[0];
    if (command == "folders") {
        std::printf("prefix=%s\nmachineStore=%s\nuserStore=%s\nprogramFiles=%s\nwindows=%s\n"
                    "system=%s\ndesktop=%s\nprograms=%s\nstartMenu=%s\n",
                    folders::Prefix().c_str(), folders::MachineStoreFolder().c_str(),
                    folders::UserStoreFolder().c_str(), folders::ProgramFilesFolder().c_str(),
                    folders::WindowsFolder().c_str(), folders::SystemFolder().c_str(),
                    folders::DesktopFolder().c_str(), folders::ProgramsFolder().c_str(),
                    folders::StartMenuFolder().c_str());
        return 0;
    }
    Root root;
    if (args.size() < 2 || !ParseRoot(args[1], root))
        return Usage();
    if (command == "problem") {
        std::printf("%s", store::StoreProblem(root).c_str());
        return 0;
    }
    if (args.size() < 3)
        return Usage();
    const std::string& key = args[2];
    if (command == "exists")
        return store::KeyExists(root, key) ? 0 : 3;
    if (command == "create")
        return Status(store::CreateKey(root, key));
    if (command == "delete")
        return Status(store::DeleteKeyTree(root, key));
    if (command == "read" && args.size() == 4) {
        const auto value = store::ReadValue(root, key, args[3]);
        if (!value)
            return 3;
        std::printf("%s", value->c_str());
        return 0;
    }
    if (command == "write" && args.size() == 5)
        return Status(store::WriteString(root, key, args[3], args[4]));
    if (command == "writes" && args.size() == 5) {
        const int count = std::atoi(args[4].c_str());
        for (int i = 0; i < count; ++i)
            if (!store::WriteString(root, key, args[3] + std::to_string(i), std::to_string(i)))
                return 4;
        return 0;
    }
    if (command == "alternate" && args.size() == 7) {
        const int count = std::atoi(args[6].c_str());
        for (int i = 0; i < count; ++i)
            if (!store::WriteString(root, key, args[3], i % 2 ? args[5] : args[4]))
                return 4;
        return 0;
    }
    return Usage();
}
