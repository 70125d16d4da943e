// SPDX-License-Identifier: MIT
#include "judge/judge.h"
int against(const Against&) { return 2; }
