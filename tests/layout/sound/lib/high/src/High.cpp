#include "orvane/high/High.h"

#include "orvane/low/Low.h"
