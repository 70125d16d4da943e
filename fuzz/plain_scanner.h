// SPDX-License-Identifier: MIT
// The lexical rules one character at a time, exactly as the language states
// them: no block, no lanes, no hashing. The real scanner must deliver the
// same symbols, attributes, tables and limit messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scanner/scanner.h"

struct PlainScanner {
  // A byte order mark at the very start is passed over and takes no column.
  explicit PlainScanner(std::string_view source)
      : text(source), pos(source.substr(0, 3) == "\xef\xbb\xbf" ? 3 : 0) {}

  void getSymbol();
  bool done() const { return ended && symbol == SEOF; }  // SEOF from now on

  std::string_view text;
  std::size_t pos;
  bool ended = false;  // the end of the file or a Ctrl-Z has been read
  unsigned char ch = 0;
  bool geton = true;
  std::uint64_t line = 1, column = 1;        // the place of the next byte
  std::uint64_t ch_line = 1, ch_column = 1;  // the place of ch
  SYMBOLS symbol = SID;
  std::uint16_t attr = 0;
  std::vector<std::string> names;
  std::vector<Value> constants;
  std::string limit;  // the message of the limit passed, if one was

 private:
  unsigned char getCHARF();
  void number();
  void name();
  void passLimit(std::uint64_t at_line, std::uint64_t at_column, const std::string& what);
};
