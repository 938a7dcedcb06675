#include "orvane/high/High.h"
