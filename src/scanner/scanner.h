// SPDX-License-Identifier: MIT
// Lexical analysis: the source text as a stream of symbols.
#pragma once

#include <cstddef>
#include <cstdint>

using Value = std::int16_t;  // every number of the language: 16 bits, two's complement

inline constexpr std::size_t kNames = 100;      // distinct names in one program
inline constexpr std::size_t kConstants = 100;  // distinct numbers in one program
inline constexpr std::size_t kNameLength = 7;   // characters in a name
inline constexpr std::size_t kKeywords = 2;

enum SYMBOLS : std::uint16_t {
  SID,         // a name
  SCONST,      // a number
  LPAIR,       // (
  RPAIR,       // )
  SASSIGN,     // =
  SADD,        // +
  SSUB,        // -
  SMUL,        // *
  SDIV,        // /
  SSEMICOLON,  // ;
  SPERIOD,     // .
  SEOF,        // $, and the end of the text
  SINPUT,      // input
  SPRINT       // print
};

struct KEYWORD {
  char kwstring[kNameLength + 1];
  SYMBOLS symvalue;
};

struct IDTABLE {
  std::uint16_t n;                    // names entered so far
  char tab[kNames][kNameLength + 1];  // zero-terminated, in order of first appearance
};

struct CONSTTABLE {
  std::uint16_t n;        // numbers entered so far
  Value tab[kConstants];  // in order of first appearance
};

extern IDTABLE tid;               // the names
extern CONSTTABLE ctab;           // the numbers
extern KEYWORD kwtab[kKeywords];  // input and print
extern int p_srcfile;             // descriptor of the source file being read

// The scanner's state between two symbols, handed to each scan and returned
// by it: where the text goes on, and the current symbol, which ends there.
// The end of the text is a place of its own, past every byte.
struct Cursor {
  const unsigned char* p;  // the next byte to scan, in the current block
  SYMBOLS symbol;          // the current symbol
  std::uint16_t attr;      // its index in tid for SID, in ctab for SCONST
  // Unused, and zero: a cursor without padding comes back from a call in
  // two registers that the compiler need not put together piece by piece.
  std::uint32_t spare = 0;
};

// How a symbol is written: "(" for LPAIR, "input" for SINPUT, "+" for SADD;
// "" for a name or a number, which are written as they are.
const char* spelling(SYMBOLS s);
// The keyword that a name is but for upper case letters, or null.
const KEYWORD* keywordInCase(const char* name);

// The cursor of a fresh process, before the first scan: SID and 0.
Cursor startCursor();
// getSymbol(c), the next symbol after c's: scanner/get_symbol.h, inline.
int sourceError();    // errno of a failed read of the source, 0 if none
void resetScanner();  // back to the state of a fresh process

// Where a symbol stands: its bytes [offset, end) in the file, a byte order
// mark among them.
struct Span {
  std::uint64_t offset;
  std::uint64_t end;
};
Span spanOf(Cursor c);
bool atTextEnd(Cursor c);  // the current symbol is the end of the text, no "$" of it

// For warnings and the trace: getSymbol as a call, whether an unknown
// character repeated the symbol before, and the scanner's own warnings on
// the symbol just made.
Cursor nextSymbol(Cursor c);
bool symbolRepeated(Cursor c);
void symbolWarnings(Cursor c);
// The scanner has nothing to warn of at c, as an unknown character did not
// repeat it and a name or number the usual path read stands whole in the
// block, with no apostrophe before it, four digits or fewer, and no name
// entered by it.
bool symbolQuiet(Cursor c);
void warnScanning(bool on);  // the scanner looks for its warnings as it scans
void symbolPlace(Cursor c, std::uint64_t& line, std::uint64_t& column);
void symbolText(Cursor c, char* text, std::size_t size);  // quoted: "'a'", "'('"
bool dollarSymbol(Cursor c);                              // the current symbol is a "$" of the text
bool periodEndsNumber(Cursor c);    // the "." just scanned stands right after a digit
bool nameEndsNumber(Cursor c);      // the name just scanned stands right after a digit
bool zeroMayFollow(Cursor c);       // the symbol after c may be a number whose value is 0
bool dollarEndedComment(Cursor c);  // c is a "$" that stood inside a comment
void hushUnclosedComment();         // from now on a comment never closed gives no warning
bool apostropheWarned();            // the current symbol follows an apostrophe inside a word
// The first name or keyword from the current symbol on, where the text after
// the program may be read; false if there is none.
bool unreadStatement(Cursor c, std::uint64_t& line, std::uint64_t& column);
// The place of the last character of the symbol before the current name or
// keyword, where only blanks and line ends stand between; false elsewhere.
bool endBefore(Cursor c, std::uint64_t& line, std::uint64_t& column);

// Ends the run for a limit passed at the current symbol, a single character
// such as "(": the message names its line and column.
[[noreturn]] void limitAtSymbol(Cursor c, const char* what);

#include "scanner/get_symbol.h"  // IWYU pragma: export
