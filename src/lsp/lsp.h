// SPDX-License-Identifier: MIT
// The language server: tiny16's check and trace, run as a child process on
// each version of a document, answered in the Language Server Protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

using Json = nlohmann::json;

// How the client counts characters within a line.
enum class Encoding { kUtf8, kUtf16, kUtf32 };

struct Position {
  std::size_t line = 0;       // from 0; a line ends at LF, CR LF or a lone CR
  std::size_t character = 0;  // code units of the encoding
};

// The starts of a text's lines, as the client counts them and as tiny16 does
// (tiny16's lines end at LF alone; a CR takes no column).
struct Lines {
  std::string_view text;
  std::vector<std::size_t> client;  // offset of each client line
  std::vector<std::size_t> tiny16;  // offset of each tiny16 line
};
Lines indexLines(std::string_view text);
// The offset of tiny16's LINE and display COLUMN (both from 1): a tab moves
// to the next multiple of 8, a UTF-8 character or an invalid byte takes one,
// a CR none. Places past a line's end land at its end.
std::size_t offsetOfPlace(const Lines& l, std::uint64_t line, std::uint64_t column);
Position positionOf(const Lines& l, std::size_t offset, Encoding e);
std::size_t offsetOf(const Lines& l, Position p, Encoding e);
std::size_t clientLineEnd(const Lines& l, std::size_t line);  // before its line end
// Positions of offsets that only grow, each counted on from the one before.
struct Cursor {
  const Lines* lines = nullptr;
  Encoding encoding;
  std::size_t line = 0;
  std::size_t offset = 0;
  std::size_t units = 0;
};
Position advance(Cursor& c, std::size_t offset);
// The bytes of the UTF-8 character at offset, 1 for a byte that begins none.
std::size_t charLength(std::string_view text, std::size_t offset);
std::size_t units(std::string_view piece, Encoding e);  // code units of a piece of text

// One message of the check: PATH:LINE:COLUMN: [warning: | note: | error: ]TEXT [-WNAME]
struct Finding {
  enum Severity { kError, kWarning, kNote } severity = kError;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string text;
  std::string kind;  // NAME of [-WNAME], empty for a limit or a note
};

struct CheckRun {
  int status = -1;                  // tiny16's exit status, -1 if it did not exit
  int signal = 0;                   // the signal that ended it, if one did
  bool timed_out = false;           // killed after kCheckSeconds
  bool traced = false;              // the trace was asked for and given
  std::string failure;              // why tiny16 could not be run, if it could not
  std::vector<Finding> findings;    // the messages with a place, in order
  std::vector<std::string> others;  // lines of standard error without a place
};
inline constexpr int kCheckSeconds = 5;
extern std::string tiny16_path;  // the tiny16 binary the check runs
void findTiny16(const char* argv0);
// tiny16 --check [--trace=json] -- FILE on a private copy of the text; each
// line of the trace goes to take as it is read.
CheckRun runCheck(std::string_view text, bool trace,
                  const std::function<void(std::string_view)>& take);

// What the trace shows of a document: its tokens and its variables.
enum TokenType : std::uint8_t { kKeyword, kName, kNumber, kOperator, kComment, kUnknownChar };
struct Token {
  std::size_t begin = 0;
  std::size_t end = 0;
  TokenType type = kOperator;
  int index = -1;  // the variable of a name
};
struct Variable {
  std::string name;             // empty where no name stands at the index
  std::size_t first_begin = 0;  // where the name first appears
  std::size_t first_end = 0;
  bool given = false;           // an assignment or input gives it a value
  bool by_input = false;        // the first of them is an input
  std::size_t given_begin = 0;  // the place of the first of them
  std::size_t given_end = 0;
  int reads = 0;  // how often it is taken as an operand
};
struct Walk {
  std::vector<Token> tokens;        // in text order, not overlapping
  std::vector<Variable> variables;  // by index
};
struct Symbol {  // one symbol the scanner gave, as the trace shows it
  std::string kind;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  int index = -1;  // the table index of a name or number
  bool repeated = false;
  bool counted = false;  // taken as an operand
};
inline constexpr int kMostIndex = 65535;  // past tiny16's tables; a larger index is not taken
struct Reading {                          // a walk as its trace is read, event by event
  const Lines* lines = nullptr;
  Walk walk;
  std::vector<Symbol> symbols;
  int attr = -1;              // the index the last name or number left
  bool input_target = false;  // the next symbol is the one after "input"
};
bool letterOrDigit(char c);                         // of a name, or a number's digit
void readEvent(Reading& r, std::string_view line);  // one line of the trace
void finishWalk(Reading& r);  // the tokens, with the blanks and comments between the symbols
const Token* tokenAt(const Walk& w, std::size_t offset, TokenType type);
