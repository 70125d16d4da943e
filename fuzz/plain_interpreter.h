// SPDX-License-Identifier: MIT
// A whole run written straight from the language's rules, over the plain
// scanner: the statements and the grammar, the output, the input, the pause
// and the early ends, with tables and variables of its own. The real run must
// write the same bytes, end the same way and read its source and standard
// input at the same places.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct PlainRead {
  bool of_input;        // standard input; else the source
  std::size_t written;  // bytes of standard output written before it
  std::size_t got;      // bytes it returned, 0 at the end
};

struct PlainRun {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = 0;
  std::vector<PlainRead> reads;       // every read of the source and of standard input, in order
  std::vector<std::string> warnings;  // with warnings: "LINE:COLUMN kind", "LINE:COLUMN note"
  std::vector<std::size_t> warned_after;  // for each, the bytes of standard output before it
  std::vector<std::string> texts;         // for each, its text, or "" where it is not compared
};

// The source named program.t16, arriving in the pieces that source_cut gives;
// standard input in those of input_cut; at most nesting_bound "(" open in one
// expression.
// With warnings, as -W gives them; look_ahead: the source is a file, whose
// text after the program may be looked at; with the trace, standard error
// holds it as --trace=json writes it.
PlainRun runPlain(std::string_view source, unsigned source_cut, std::string_view input,
                  unsigned input_cut, std::size_t nesting_bound, bool warnings = false,
                  bool look_ahead = false, bool trace = false);
