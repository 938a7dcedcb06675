#include "sub/Two.h"
