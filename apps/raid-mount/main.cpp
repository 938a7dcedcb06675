// raid-mount: the array's volume as read-only files, without writing an image.

#include "orvane/view/MountRun.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return orvane::view::MountMain(std::vector<std::string>(argv + 1, argv + argc));
}
