#include "console/console.h"

#include <cstdlib>

void endRun(int status) { std::_Exit(status); }
