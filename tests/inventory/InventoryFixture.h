#pragma once

#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "inventory/DiskInventory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace orvane::test {

// A machine of the test's own: ORVANE_ROOT (and so the store) in a fresh folder, and an
// install folder that holds whatever probe the test stages. Without a script the scripted
// probe writes nothing.
class InventoryFixture : public ::testing::Test {
protected:
    // Runs the probe of the test's install folder.
    ProbeResult RunProbe() { return orvane::RunProbe(install_.Path()); }

    // Copies program into the install folder under name, executable.
    std::string StageProbe(const std::string& program = ORVANE_SCRIPTED_PROBE,
                           const std::string& name = "DriveSurvey.exe") {
        const std::string path = install_.File(name);
        std::filesystem::copy_file(program, path,
                                   std::filesystem::copy_options::overwrite_existing);
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // The scripted probe's commands for its next run (see ScriptedProbe.cpp).
    void Script(const std::vector<std::string>& lines) {
        std::ofstream out(scriptFile_, std::ios::trunc);
        for (const std::string& line : lines)
            out << line << '\n';
    }

    // A script line that writes one value.
    static std::string Write(const std::string& key, const std::string& name,
                             const std::string& value) {
        return "write\t" + key + "\t" + name + "\t" + value;
    }

    TempFolder root_;
    ScopedEnvironment rootVariable_{"ORVANE_ROOT", root_.Path()};
    TempFolder install_;
    TempFolder scratch_;
    std::string scriptFile_ = scratch_.File("probe-script");
    std::string recordFile_ = scratch_.File("probe-record");
    ScopedEnvironment scriptVariable_{"ORVANE_PROBE_SCRIPT", scriptFile_};
    ScopedEnvironment recordVariable_{"ORVANE_PROBE_RECORD", recordFile_};
};

} // namespace orvane::test
