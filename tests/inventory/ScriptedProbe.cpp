// A stand-in for the disk probe whose behaviour a test chooses. It records how it was started
// in the file named by $ORVANE_PROBE_RECORD (argc, each argument, the working folder), then
// follows the script file named by $ORVANE_PROBE_SCRIPT, one command per line, fields
// separated by tabs:
//
//   write KEY NAME VALUE    a string value in the classes root of the store
//   sleep MILLISECONDS
//   crash                   ends by SIGABRT
//   exit STATUS

#include "orvane/platform/Store.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    if (!line.empty() && line.back() == '\t')
        fields.emplace_back();
    return fields;
}

} // namespace

int main(int argc, char** argv) {
    if (const char* record = std::getenv("ORVANE_PROBE_RECORD")) {
        std::ofstream out(record, std::ios::trunc);
        out << "argc=" << argc << '\n';
        for (int i = 0; i < argc; ++i)
            out << "argv" << i << '=' << argv[i] << '\n';
        out << "cwd=" << std::filesystem::current_path().string() << '\n';
    }
    const char* script = std::getenv("ORVANE_PROBE_SCRIPT");
    if (!script)
        return 0;
    std::ifstream in(script);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = Fields(line);
        if (f.empty())
            continue;
        if (f[0] == "write" && f.size() == 4) {
            if (!orvane::store::WriteString(orvane::store::Root::ClassesRoot, f[1], f[2], f[3]))
                return 9;
        } else if (f[0] == "sleep" && f.size() == 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(f[1].c_str())));
        } else if (f[0] == "crash") {
            const rlimit noCore{0, 0}; // no core file left in the test's folder
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::signal(SIGABRT, SIG_DFL);
            std::abort();
        } else if (f[0] == "exit" && f.size() == 2) {
            return std::atoi(f[1].c_str());
        } else {
            std::fprintf(stderr, "scripted probe: cannot follow \"%s\"\n", line.c_str());
            return 2;
        }
    }
    return 0;
}
