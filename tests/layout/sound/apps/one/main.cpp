#include "orvane/high/High.h"
#include "sub/Part.h"
#include "ui_Window.h"
