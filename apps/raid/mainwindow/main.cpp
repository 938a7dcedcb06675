/*
 * Passes the command line to orvane::RunRaidApp and returns its result as the process exit status.
 */
#include "RaidApp.h"

int main(int argc, char** argv) {
    return orvane::RunRaidApp(argc, argv);
}
