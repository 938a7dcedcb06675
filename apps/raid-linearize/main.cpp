// raid-linearize: the command-line front end of the arrangement engine.

#include "Linearize.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return orvane::linearize::LinearizeMain(std::vector<std::string>(argv + 1, argv + argc));
}
