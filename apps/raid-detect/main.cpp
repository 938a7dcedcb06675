// raid-detect: finds an array's geometry from its members.

#include "orvane/detect/Detect.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return orvane::detect::DetectMain(std::vector<std::string>(argv + 1, argv + argc));
}
