#pragma once

#include "orvane/low/Low.h"
