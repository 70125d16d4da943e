// SPDX-License-Identifier: MIT
// The lexical rules one character at a time, exactly as the language states
// them: no block, no lanes, no hashing, and limits of its own. The real
// scanner must deliver the same symbols, attributes, tables and limit
// messages, and read its source at the same places.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pieces.h"
#include "scanner/scanner.h"

// A fault planted on purpose, for the tests that the conformance check finds
// it: 0, none, is every build but those tests' (fuzz/CMakeLists.txt).
#ifndef TINY16_PLAIN_FAULT
#define TINY16_PLAIN_FAULT 0
#endif

// Lines and columns as the screen shows them, a byte at a time: a tab goes
// on to the next multiple of 8, a carriage return takes no column, a UTF-8
// character takes its width (two for a wide one, none for a combining mark,
// one for the others), and a byte that is not part of one takes its own.
struct PlainPlace {
  std::uint64_t line = 1, column = 1;  // of the next byte, if it starts a character
  std::uint64_t char_column = 0;       // of the UTF-8 character begun, while got > 0
  unsigned got = 0, length = 0;        // its bytes so far, and all that it has
  unsigned char lead = 0;
  char32_t code = 0;  // its code point, from the bits of its bytes so far
  // The place of c, the next byte; the place moves on past it.
  void take(unsigned char c, std::uint64_t& at_line, std::uint64_t& at_column);
  // The column after the bytes taken: a character begun and not ended yet
  // takes a column for each of its bytes.
  std::uint64_t columnAfter() const { return got > 0 ? char_column + got : column; }
};

struct PlainScanner {
  PlainScanner() = default;
  // The source arrives in the pieces that cut gives; on_read, if set, hears
  // of each read and of what it returned.
  PlainScanner(std::string_view source, unsigned cut, void (*on_read)(std::size_t got) = nullptr)
      : text(source, cut), heard(on_read) {}

  void getSymbol();
  bool done() const { return ended && symbol == SEOF; }  // SEOF from now on

  PieceStream text;
  void (*heard)(std::size_t got) = nullptr;
  std::size_t pos = 0;  // the next byte of the text
  bool at_start = true;
  bool end_of_file = false;  // a read has found the end of the source
  bool ended = false;        // the end of the file or a Ctrl-Z has been read
  unsigned char ch = 0;
  bool geton = true;
  PlainPlace next;                           // the place of the next byte
  std::uint64_t ch_line = 1, ch_column = 1;  // the place of ch
  SYMBOLS symbol = SID;
  std::uint16_t attr = 0;
  std::vector<std::string> names;
  std::vector<Value> constants;
  std::string limit;                               // the message of the limit passed, if one was
  std::uint64_t limit_line = 0, limit_column = 0;  // and its place and words
  std::string limit_what;

  // Warnings, told to warn as they are met, where the current symbol starts,
  // and whether the text past the run's reading may be looked at.
  void (*warn)(std::uint64_t line, std::uint64_t column, const char* kind,
               const std::string& text) = nullptr;
  bool look_ahead = false;
  std::uint64_t sym_line = 1, sym_column = 1;
  std::size_t sym_offset = 0, sym_end = 0;  // the bytes of the current symbol in the text
  bool sym_dollar = false;                  // the current SEOF is a "$" of the text
  bool sym_repeated = false;     // an unknown character delivered the current symbol again
  bool comment_dollar = false;   // and that "$" stood inside a comment, which it ended
  bool number_period = false;    // the current "." ended the number before it
  bool hush_unclosed = false;    // a comment never closed is not warned of
  bool apostrophe_seen = false;  // the name just scanned follows an apostrophe inside a word
  bool ch_end = false;           // ch is the "$" of the end of the text
  std::size_t ch_pos = 0;        // where ch stands in the text
  // The line and column of a byte of the text, counted from its start.
  void placeAt(std::size_t at, std::uint64_t& at_line, std::uint64_t& at_column) const;

 private:
  bool readMore();
  void passByteOrderMark();
  unsigned char getCHARF();
  void number();
  void name();
  void apostropheBefore(std::size_t first, std::uint64_t at_line, std::uint64_t at_column);
  void passLimit(std::uint64_t at_line, std::uint64_t at_column, const std::string& what);
  std::size_t unknown_next = 0;  // just after the last unknown character, 0 before any
  std::uint64_t opener_line = 0, opener_column = 0;  // of the comment being read
  bool in_comment = false;
  bool ctrl_z_pending = false;  // a Ctrl-Z ended the comment being read, with text after it
  std::uint64_t ctrl_z_line = 0, ctrl_z_column = 0;
};
