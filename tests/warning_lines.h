// SPDX-License-Identifier: MIT
// The warnings and notes that a run of program.t16 writes to standard error,
// as the tests and the fuzz target read them.
#pragma once

#include <string>
#include <vector>

struct Found {
  std::string place;  // "LINE:COLUMN"
  std::string kind;   // the warning's name, or "note" for the place of a divide error
  std::string text;
};

std::vector<Found> warningsIn(const std::string& err);  // in order; other lines are left out
std::string withoutWarnings(const std::string& err);    // the other lines
bool runOnly(
    const std::string& kind);  // only a run sees it: a wrap, an input, a divide error's place
bool checkOnly(const std::string& kind);  // only a check warns of it: a divisor of 0

// "LINE:COLUMN kind" of each warning that a check and a run both give (or,
// with_run_only, also of those only a run gives); what only a check names as
// a warning is left out.
std::vector<std::string> warningPlaces(const std::string& err, bool with_run_only);
