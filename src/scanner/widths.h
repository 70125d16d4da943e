// SPDX-License-Identifier: MIT
// The columns a character takes on the screen, as GCC counts them.
#pragma once

#include <cstddef>

// 2 for a wide character (East Asian Width W or F), 0 for a combining mark
// or a zero-width one (general category Mn, Me, Cf but the soft hyphen),
// 1 for every other.
unsigned charWidth(char32_t c);
