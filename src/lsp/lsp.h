// SPDX-License-Identifier: MIT
// The language server: tiny16's check and trace, run as a child process on
// each version of a document, answered in the Language Server Protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

using Json = nlohmann::json;

// How the client counts characters within a line.
enum class Encoding { kUtf8, kUtf16, kUtf32 };

struct Position {
  std::size_t line = 0;       // from 0; a line ends at LF, CR LF or (see lone_cr_ends) a lone CR
  std::size_t character = 0;  // code units of the encoding
};

// The starts of a text's lines, as the client counts them and as tiny16 does
// (tiny16's lines end at LF alone; a CR takes no column).
struct Lines {
  std::string_view text;
  std::vector<std::size_t> client;  // offset of each client line
  std::vector<std::size_t> tiny16;  // offset of each tiny16 line
};
extern bool lone_cr_ends;  // as the protocol has it; Neovim and Emacs take a lone CR as a character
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

struct CheckAsk {
  bool trace = false;                          // --trace=json
  std::vector<std::string> disabled;           // each as -Wno-NAME
  std::function<void(std::string_view)> take;  // each line of the trace
  std::function<bool()> wanted;                // false once the result is of no use
};
struct CheckRun {
  int status = -1;                  // tiny16's exit status, -1 if it did not exit
  int signal = 0;                   // the signal that ended it, if one did
  bool timed_out = false;           // killed after kCheckSeconds
  bool cancelled = false;           // killed as no longer wanted
  bool traced = false;              // the trace was asked for and given
  std::string failure;              // why tiny16 could not be run, if it could not
  std::vector<Finding> findings;    // the messages with a place, in order
  std::vector<std::string> others;  // lines of standard error without a place
};
inline constexpr int kCheckSeconds = 5;
extern std::string tiny16_path;  // the tiny16 binary the check runs
void findTiny16(const char* argv0);
void guardCopies();  // a signal that ends the server removes the copy and kills the check
// tiny16 --check [--trace=json] [-Wno-NAME]... -- FILE on a private copy of
// the text.
CheckRun runCheck(std::string_view text, const CheckAsk& ask);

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
struct Hint {
  std::size_t at = 0;  // after the statement's last symbol
  std::string label;   // the output line the run would write
};
struct Walk {
  std::vector<Token> tokens;        // in text order, not overlapping
  std::vector<Variable> variables;  // by index
  std::vector<Hint> hints;          // of each assignment and print, in text order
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
  int groups = 0;             // the "(" the statement has opened
};
bool letterOrDigit(char c);                                   // of a name, or a number's digit
std::size_t extentAt(std::string_view t, std::size_t begin);  // the end of the symbol at begin
void readEvent(Reading& r, std::string_view line);            // one line of the trace
void finishWalk(Reading& r);  // the tokens, with the blanks and comments between the symbols
const Token* tokenAt(const Walk& w, std::size_t offset, TokenType type);

// ---- the protocol (protocol.cpp) ----
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kServerNotInitialized = -32002;
inline constexpr int kRequestFailed = -32803;
extern Encoding encoding;  // the client's, chosen at initialize
enum class Read { kMessage, kEnd, kBroken };
Read readMessage(std::string& body);
bool inputWaiting();
void respond(const Json& id, Json result);
void fail(const Json& id, int code, const std::string& message);
void notify(const char* method, Json params);
void ask(const char* method);  // a request without params, whose answer is not waited for
void logMessage(int type, const std::string& text);
void showMessage(int type, const std::string& text);
[[noreturn]] void badParams(const std::string& what);  // answered as invalid params
const Json& member(const Json& j, std::initializer_list<const char*> path);  // null if absent
bool flag(const Json& j, std::initializer_list<const char*> path);           // true only if true
std::size_t count(const Json& j);  // a whole number from 0, else bad params
Json range(const Lines& l, std::size_t begin, std::size_t end);
std::size_t offsetAt(const Lines& l, const Json& position);

// ---- the documents and their checks (documents.cpp) ----
struct Mark {  // a published diagnostic, for its quick fix
  std::size_t begin = 0;
  std::size_t end = 0;
  Finding finding;
};
struct Document {
  std::string text;
  std::string version;           // the client's, as its JSON text; empty where it gave none
  std::uint64_t generation = 0;  // of the text: new with each change
  std::uint64_t released = 0;    // the generation the checks may take
  std::uint64_t checked = 0;     // the generation marks are of
  std::uint64_t walked = 0;      // the generation walk is of
  bool traced = false;           // walk holds a trace
  bool told_slow = false;        // the user was told its trace is cut short
  std::vector<Mark> marks;
  Walk walk;
};
extern std::mutex state_lock;                      // documents, settings; the checker's hand-over
extern std::map<std::string, Document> documents;  // the open ones, by URI
extern std::vector<std::string> disabled;          // kinds the client turned off
extern bool related_information;                   // notes go with the warning before them
extern bool refresh_tokens;        // the client may be asked to ask for the tokens again
extern bool refresh_hints;         // and for the inlay hints
extern std::string documentation;  // the URI of the kinds' explanation, or empty
Json diagnosticOf(const Lines& l, const Mark& m);
void didOpen(const Json& params);
void didChange(const Json& params);
void didClose(const Json& params);
void configure(const Json& settings);  // {"tiny16": {"disable": [NAME...]}}; checks again
void releaseChecks();                  // what has been read may be checked
void startChecks();
void stopChecks();
// The open document of a request, its walk of the latest text waited for a
// bounded time; hold is state_lock, held.
Document* openDocument(const Json& params, std::unique_lock<std::mutex>& hold, bool walk);

// ---- the features (features.cpp), each the result of its request ----
extern bool hierarchical_symbols;
extern bool markdown;
using Feature = Json (*)(const Json& params);
Feature featureOf(const std::string& method);  // nullptr where none
