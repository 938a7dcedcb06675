#include "lib/low/include/orvane/low/Low.h"
