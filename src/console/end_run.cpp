// SPDX-License-Identifier: MIT
#include <cstdlib>

#include "console/console.h"

// Ends the process at once, running no exit handlers or destructors.
void endRun(int status) { std::_Exit(status); }
