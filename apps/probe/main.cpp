// The disk probe "DriveSurvey.exe": records the machine's disks, and the image files of the
// folder named by $ORVANE_IMAGES, in the store's disk inventory, then ends. raid starts it
// with its path and one empty argument; the arguments are not used.

#include "DiskSurvey.h"
#include "SurveyRecord.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main() {
    using namespace orvane::probe;
    std::vector<SurveyedDisk> disks = SurveyBlockDevices("/sys/block", "/dev");
    if (const char* images = std::getenv("ORVANE_IMAGES"); images && *images) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::absolute(images, error);
        for (SurveyedDisk& image : SurveyImageFolder(
                 error ? images : folder.lexically_normal().string(), InvokingUserMayRead))
            disks.push_back(std::move(image));
    }

    std::vector<std::string> leftOut;
    disks = NumberDisks(std::move(disks), leftOut);
    for (const std::string& why : leftOut)
        std::fprintf(stderr, "DriveSurvey: left out %s\n", why.c_str());

    std::string problem;
    if (!RecordSurvey(disks, problem)) {
        std::fprintf(stderr, "DriveSurvey: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
