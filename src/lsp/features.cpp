// SPDX-License-Identifier: MIT
// What the server answers of a document: from its trace the hovers,
// definitions, references, symbols, tokens and hints, from its warnings the
// quick fixes, and the keywords and names to complete.
#include <algorithm>

#include "lsp/lsp.h"

// Answers an editor's requests about one open document from the text, walk and marks stored in it.
// featureOf turns a method's name into a handler; the handler takes state_lock, finds the document
// through openDocument, which may wait briefly for a trace, and turns text offsets into client
// ranges. Handlers that need the trace go through Traced, those about a name through NameAt, and
// without a current trace they have nothing to add: null, an empty list, or the bare keywords.
// codeActions starts from the marks of the check instead and takes the walk only where it is
// current. The lock stays held while an answer is built, since the pointers in use lead into the
// document.
bool hierarchical_symbols = false;
// Whether hover answers in markdown, with the variable's output form in backticks, or in plain
// text.
bool markdown = false;

namespace {

constexpr std::size_t kLongestName = 7;  // tiny16's own limit

// The request's document with a trace of its latest text, or nothing.
struct Traced {
  // Declared first, so that the lock is held before the constructor's body looks the document up.
  // It is released when the object goes, and d and whatever is reached through it may be used only
  // until then.
  std::unique_lock<std::mutex> hold{state_lock};
  Document* d = nullptr;
  Lines lines;
  explicit Traced(const Json& params) {
    d = openDocument(params, hold, true);
    // The wait in openDocument can run out with an older walk still stored. Its offsets belong to
    // the text before, so such a document counts as none; so does one whose trace was not read
    // whole.
    if (d && !(d->traced && d->walked == d->generation)) d = nullptr;
    if (d) lines = indexLines(d->text);
  }
};

// The count comes after the word: 0 gives "never read", 1 "read once", 3 "read 3 times".
std::string plural(int n, const char* one) {
  return n == 0   ? "never " + std::string(one)
         : n == 1 ? std::string(one) + " once"
                  : std::string(one) + " " + std::to_string(n) + " times";
}

// The name at a request's position, and the variable it stands for.
struct NameAt : Traced {
  // Both pointers are set or both are null, so a handler needs to test only variable. They point
  // into the document's walk.
  const Token* token = nullptr;
  const Variable* variable = nullptr;
  explicit NameAt(const Json& params) : Traced(params) {
    if (!d) return;
    // A name token may carry an index that is negative or past the variables; the test below turns
    // it away before it is used as a subscript.
    const Token* k = tokenAt(d->walk, offsetAt(lines, params.at("position")), kName);
    if (!k || k->index < 0 || static_cast<std::size_t>(k->index) >= d->walk.variables.size())
      return;
    token = k;
    variable = &d->walk.variables[static_cast<std::size_t>(k->index)];
  }
};

const Json& uriOf(const Json& params) { return params.at("textDocument").at("uri"); }

Json hover(const Json& params) {
  NameAt at(params);
  if (!at.variable) return nullptr;
  const Variable& v = *at.variable;
  std::string index = std::to_string(at.token->index);
  std::string shown = v.name + "[" + index + "]";
  if (markdown) shown = "`" + shown + "`";
  std::string text = v.name + ": variable " + index + " (" + shown + " in the output)\n\n";
  if (v.given) {
    const auto& starts = at.lines.tiny16;
    auto line = std::upper_bound(starts.begin(), starts.end(), v.given_begin) - starts.begin();
    text += "first given a value on line " + std::to_string(line) +
            (v.by_input ? ", by an input" : ", by an assignment");
  } else {
    text += "never given a value: it stays 0";
  }
  text += "\n\n" + plural(v.reads, "read");
  return {{"contents", {{"kind", markdown ? "markdown" : "plaintext"}, {"value", text}}},
          {"range", range(at.lines, at.token->begin, at.token->end)}};
}

Json definition(const Json& params) {
  NameAt at(params);
  // A variable that is only read has no place to go to, so the answer is null, as it is off a
  // name.
  if (!at.variable || !at.variable->given) return nullptr;
  return {{"uri", uriOf(params)},
          {"range", range(at.lines, at.variable->given_begin, at.variable->given_end)}};
}

// Every token of the name's variable, in text order.
std::vector<const Token*> occurrences(const NameAt& at) {
  // Matching is by variable index and not by spelling. The pointers lead into the walk, so the
  // result must not outlive the NameAt it came from.
  std::vector<const Token*> all;
  for (const Token& k : at.d->walk.tokens)
    if (k.type == kName && k.index == at.token->index) all.push_back(&k);
  return all;
}

Json references(const Json& params) {
  NameAt at(params);
  if (!at.variable) return nullptr;
  Json found = Json::array();
  for (const Token* k : occurrences(at))
    found.push_back({{"uri", uriOf(params)}, {"range", range(at.lines, k->begin, k->end)}});
  return found;
}

// Written where the name is given a value, read elsewhere.
Json highlights(const Json& params) {
  NameAt at(params);
  if (!at.variable) return nullptr;
  Json found = Json::array();
  for (const Token* k : occurrences(at)) {
    // Only the token that starts where the variable first gets its value is marked 3, the
    // protocol's Write; the others get 2, its Read.
    bool given = at.variable->given && k->begin == at.variable->given_begin;
    found.push_back({{"range", range(at.lines, k->begin, k->end)}, {"kind", given ? 3 : 2}});
  }
  return found;
}

Json prepareRename(const Json& params) {
  NameAt at(params);
  if (!at.variable) return nullptr;
  return range(at.lines, at.token->begin, at.token->end);
}

// Only the name is put in lower case, so the keywords passed to same must be lower case already.
// The sizes are compared first, which keeps std::equal from running past the keyword's end.
// "PRINT" and "Input" both match.
bool keywordInAnyCase(std::string_view name) {
  auto same = [name](std::string_view keyword) {
    return name.size() == keyword.size() &&
           std::equal(name.begin(), name.end(), keyword.begin(), [](char a, char b) {
             return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
  };
  return same("input") || same("print");
}

// A new name as the language takes it, and no other variable's: else why not.
std::string refusal(const std::string& name, const Walk& w, int index) {
  // The test for an empty name comes first, as name[0] is read right after it.
  if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
    return "a name starts with a letter";
  if (!std::all_of(name.begin(), name.end(), letterOrDigit))
    return "a name holds letters and digits only";
  if (name.size() > kLongestName) return "a name has at most 7 characters";
  if (keywordInAnyCase(name)) return "'" + name + "' is a keyword, or one in another case";
  // The variable's own index is left out, so a rename to the name it already has is accepted.
  // Unlike the keywords, names are compared with their case: "Ab" does not clash with "ab".
  for (std::size_t i = 0; i < w.variables.size(); ++i)
    if (static_cast<int>(i) != index && w.variables[i].name == name)
      return "'" + name + "' is another variable's name";
  return "";
}

Json rename(const Json& params) {
  NameAt at(params);
  if (!at.variable) return nullptr;
  const Json& asked = params.at("newName");
  // A newName that is no string becomes the empty name, which refusal turns down, so it gets the
  // same kind of message as a bad name.
  std::string name = asked.is_string() ? asked.get<std::string>() : std::string();
  std::string why = refusal(name, at.d->walk, at.token->index);
  if (!why.empty()) badParams("cannot rename to '" + name + "': " + why);
  Json edits = Json::array();
  for (const Token* k : occurrences(at))
    edits.push_back({{"range", range(at.lines, k->begin, k->end)}, {"newText", name}});
  return {{"changes", {{uriOf(params).get<std::string>(), edits}}}};
}

Json documentSymbols(const Json& params) {
  Json symbols = Json::array();
  Traced t(params);
  if (!t.d) return symbols;
  for (std::size_t i = 0; i < t.d->walk.variables.size(); ++i) {
    const Variable& v = t.d->walk.variables[i];
    // Variables without a name are left out, but i still counts them, so the number in the detail
    // remains the variable's index.
    if (v.name.empty()) continue;
    Json where = range(t.lines, v.first_begin, v.first_end);
    // A client that takes hierarchical symbols gets the range itself; another gets the flat form,
    // where the range sits in a location with the URI. Kind 13 is the protocol's Variable in both.
    if (hierarchical_symbols)
      symbols.push_back({{"name", v.name},
                         {"detail", "[" + std::to_string(i) + "]"},
                         {"kind", 13},
                         {"range", where},
                         {"selectionRange", where}});
    else
      symbols.push_back({{"name", v.name},
                         {"kind", 13},
                         {"location", {{"uri", uriOf(params)}, {"range", where}}}});
  }
  return symbols;
}

// Each token between from and to as five numbers, relative to the one
// before; a token over several lines (a comment) in one piece a line.
Json tokensBetween(const Json& params, bool ranged) {
  Json data = Json::array();
  Traced t(params);
  if (!t.d) return {{"data", data}};
  const Lines& l = t.lines;
  std::size_t from = 0, to = l.text.size();
  if (ranged) {
    from = offsetAt(l, params.at("range").at("start"));
    to = std::max(from, offsetAt(l, params.at("range").at("end")));
  }
  const auto& all = t.d->walk.tokens;
  // The first token that ends after from, so one that begins before the range and reaches into it
  // is sent whole. The binary search needs the tokens in text order.
  auto first = std::lower_bound(all.begin(), all.end(), from,
                                [](const Token& k, std::size_t o) { return k.end <= o; });
  Cursor c{&l, encoding};
  Position before;
  for (auto k = first; k != all.end() && k->begin < to; ++k) {
    // One turn for each client line the token touches. The cursor is only moved forward, from the
    // piece's start to its end and on to the next line.
    for (std::size_t at = k->begin; at < k->end;) {
      Position p = advance(c, at);
      std::size_t end = std::min(k->end, clientLineEnd(l, p.line));
      std::size_t length = advance(c, end).character - p.character;
      // An empty line inside a comment gives no piece, and before stays at the last piece sent, so
      // the next difference still counts from what the client has.
      if (length > 0) {
        data.push_back(p.line - before.line);
        data.push_back(p.line == before.line ? p.character - before.character : p.character);
        data.push_back(length);
        data.push_back(static_cast<int>(k->type));
        data.push_back(0);
        before = p;
      }
      // Goes on at the next line's start, past the line end itself; max keeps the offset from
      // moving back. On the last line the token is done.
      at = p.line + 1 < l.client.size() ? std::max(end, l.client[p.line + 1]) : k->end;
    }
  }
  return {{"data", data}};
}

Json semanticTokens(const Json& params) { return tokensBetween(params, false); }
Json semanticTokensRange(const Json& params) { return tokensBetween(params, true); }

// The output line each assignment and print would write, after it.
Json inlayHints(const Json& params) {
  Json hints = Json::array();
  Traced t(params);
  if (!t.d) return hints;
  std::size_t from = offsetAt(t.lines, params.at("range").at("start"));
  std::size_t to = offsetAt(t.lines, params.at("range").at("end"));
  for (const Hint& h : t.d->walk.hints) {
    // Both ends count, so a hint standing exactly at the end of the range is still sent.
    if (h.at < from || h.at > to) continue;
    hints.push_back({{"position", range(t.lines, h.at, h.at)["start"]},
                     {"label", h.label},
                     {"paddingLeft", true}});
  }
  return hints;
}

Json completion(const Json& params) {
  Json items = Json::array();
  // The keywords go in before the document is looked up, so they are offered even when there is no
  // trace. Kind 14 is the protocol's Keyword, and 6 below its Variable.
  for (const char* keyword : {"input", "print"})
    items.push_back({{"label", keyword}, {"kind", 14}});
  Traced t(params);
  if (!t.d) return items;
  for (std::size_t i = 0; i < t.d->walk.variables.size(); ++i) {
    const Variable& v = t.d->walk.variables[i];
    // A name that is never given a value is not offered.
    if (v.name.empty() || !v.given) continue;
    items.push_back({{"label", v.name}, {"kind", 6}, {"detail", "[" + std::to_string(i) + "]"}});
  }
  return items;
}

// ---- quick fixes: each kind's rewrite, as its explanation gives it ----

struct Fix {
  std::string title;
  // Where begin equals end the edit only inserts; where text is empty it only removes.
  std::size_t begin = 0, end = 0;
  std::string text;
  std::size_t before = 0;  // where a statement goes in before the edit, with one
  std::string statement;
};

Fix rewrite(std::string title, std::size_t begin, std::size_t end, std::string text) {
  Fix fix;
  fix.title = std::move(title);
  fix.begin = begin;
  fix.end = end;
  fix.text = std::move(text);
  return fix;
}

// A group put in a variable of its own, in a statement before the one it
// stands in: its ')' and the statement's start from the walk's tokens.
bool groupFix(const Mark& m, const Lines& l, const Walk& w, Fix& fix) {
  // For "x = (a + b) * 2;" the result is "g = a + b; x = g * 2;". It returns false, and so offers
  // nothing, if no token starts at the mark, if that is no '(' or if the group is never closed.
  std::string_view t = l.text;
  auto open = std::lower_bound(w.tokens.begin(), w.tokens.end(), m.begin,
                               [](const Token& k, std::size_t o) { return k.begin < o; });
  if (open == w.tokens.end() || open->begin != m.begin || t[m.begin] != '(') return false;
  auto close = open;
  // Only operator tokens are counted, so a bracket inside a comment does not change the depth. The
  // opening one makes it 1, nested ones add to it, and the ')' that brings it back to 0 is the
  // group's own.
  for (int depth = 0; close != w.tokens.end(); ++close) {
    if (close->type != kOperator) continue;
    depth += t[close->begin] == '(' ? 1 : t[close->begin] == ')' ? -1 : 0;
    if (depth == 0) break;
  }
  if (close == w.tokens.end()) return false;
  // Goes back to just after the ';' before, or to the first token, then forward over comments, so
  // that the new statement lands next to the code. The forward loop ends at the '(' at the latest.
  auto start = open;
  while (start != w.tokens.begin() &&
         !(std::prev(start)->type == kOperator && t[std::prev(start)->begin] == ';'))
    --start;
  while (start->type == kComment) ++start;
  if (w.variables.size() >= 100) return false;  // no room for one more name
  // Tries g, then g1, g2 and so on until no variable has the name. With fewer than 100 variables
  // the number stays below 100, so the name keeps within kLongestName.
  std::string name = "g";
  for (int n = 1; std::any_of(w.variables.begin(), w.variables.end(),
                              [&name](const Variable& v) { return v.name == name; });
       ++n)
    name = "g" + std::to_string(n);
  std::size_t from = open->end, to = close->begin;
  while (from < to && t[from] == ' ') ++from;
  while (to > from && t[to - 1] == ' ') --to;
  fix = {"Put the group in the variable " + name + " first",
         open->begin,
         close->end,
         name,
         start->begin,
         name + " = " + std::string(t.substr(from, to - from)) + "; "};
  return true;
}

// The quoted piece after key in a message: 'X' of "did you mean 'X'?".
std::string quoted(const std::string& message, std::string_view key) {
  // The key must end with the opening quote, since the piece starts right after it. A missing key,
  // a missing closing quote and an empty piece all give "", which callers take as no name.
  auto at = message.find(key);
  if (at == std::string::npos) return "";
  auto open = at + key.size();
  auto close = message.find('\'', open);
  return close == std::string::npos ? "" : message.substr(open, close - open);
}

// "3.14" at the '.' of at as "314 / 100", where both numbers are Values.
bool fractionFix(std::string_view t, std::size_t at, Fix& fix) {
  auto digit = [&](std::size_t i) { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
  // The order matters: at == 0 is tested before at - 1 is formed, and a digit is needed on both
  // sides, so "3." and ".5" are left alone.
  if (at >= t.size() || t[at] != '.' || at == 0 || !digit(at - 1) || !digit(at + 1)) return false;
  std::size_t begin = at, end = at + 1;
  while (begin > 0 && digit(begin - 1)) --begin;
  while (digit(end)) ++end;
  std::string whole =
      std::string(t.substr(begin, at - begin)) + std::string(t.substr(at + 1, end - at - 1));
  // Drops leading zeros but keeps the last digit: "0.05" gives "005" and then "5", for 5 / 100,
  // and "0.0" gives "00" and then "0".
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  std::size_t places = end - at - 1;
  // The length is tested before std::stol, so the conversion cannot overflow. Four places give the
  // divisor 10000; five would give 100000, past 32767. "12.3456" is refused too, as 123456 has six
  // digits.
  if (whole.size() > 5 || std::stol(whole) > 32767 || places > 4) return false;
  fix = rewrite("Write " + whole + " / 1" + std::string(places, '0'), begin, end,
                whole + " / 1" + std::string(places, '0'));
  return true;
}

// The offset of "line L, column C" in a message.
bool placeIn(const std::string& message, const Lines& l, std::size_t& offset) {
  auto at = message.find("at line ");
  if (at == std::string::npos) return false;
  unsigned long long line = 0, column = 0;
  // Both numbers must be read; otherwise offset is left as it was and the caller gets false.
  if (std::sscanf(message.c_str() + at, "at line %llu, column %llu", &line, &column) != 2)
    return false;
  offset = offsetOfPlace(l, line, column);
  return true;
}

// Picks the rewrite by the finding's kind. The edit starts out as the mark's own range with empty
// text, so a branch that sets only a title removes the marked text. On false, fix may be partly
// filled and must not be used. w may be null, which only the group's rewrite minds.
bool fixOf(const Mark& m, const Lines& l, const Walk* w, Fix& fix) {
  std::string_view t = l.text;
  const std::string& kind = m.finding.kind;
  const std::string& message = m.finding.text;
  std::string_view here = t.substr(m.begin, m.end - m.begin);
  fix.begin = m.begin;
  fix.end = m.end;
  // An empty mark leaves nothing to replace: kinds that test for this fall through to the last
  // else and get no fix.
  if (kind == "unknown-char" && !here.empty()) {
    fix.title = here == "\t" ? "Put a blank for the tab" : "Remove the character";
    fix.text = here == "\t" ? " " : "";
  } else if (kind == "assign" && !here.empty()) {
    fix.title = "Write '=' for '" + std::string(here) + "'";
    fix.text = "=";
  } else if (kind == "keyword-case" && !here.empty()) {
    fix.text = std::string(here);
    for (char& c : fix.text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    fix.title = "Write the keyword '" + fix.text + "'";
  } else if (kind == "group") {
    return w && groupFix(m, l, *w, fix);
  } else if (kind == "missing-operand") {
    // Begin and end are the same, so the 0 goes in before the marked place and nothing is taken
    // away.
    fix = rewrite("Write the 0 it counts as", m.begin, m.begin, "0 ");
  } else if (kind == "apostrophe") {
    fix.title = "Leave the apostrophe out";
  } else if (kind == "ctrl-z") {  // placed just after it
    if (m.begin == 0 || t[m.begin - 1] != '\x1a') return false;
    fix = rewrite("Remove the Ctrl-Z", m.begin - 1, m.begin, "");
  } else if (kind == "unclosed-comment") {
    // Stops before either line end character, so that the closing apostrophe comes ahead of a
    // "\r\n" and not inside it.
    std::size_t end = m.begin;
    while (end < t.size() && t[end] != '\n' && t[end] != '\r') ++end;
    fix = rewrite("Close the comment at the end of its line", end, end, "'");
  } else if (kind == "input-name" && !here.empty()) {
    // The name of the variable it reads into, where that has one.
    std::string name = quoted(message, "this input reads into '");
    if (name.empty()) return false;
    fix = rewrite("Write the name '" + name + "' it reads into", m.begin, m.end, name);
  } else if (kind == "fraction") {
    return fractionFix(t, m.begin, fix);
  } else if (kind == "unset") {
    std::string meant = quoted(message, "did you mean '");
    if (meant.empty()) return false;
    fix = rewrite("Write '" + meant + "'", m.begin, m.end, meant);
  } else if (kind == "early-end") {
    std::size_t before;
    // The place named in the message, not the mark, says where the ';' is missing. It goes in at
    // the end of what stands there, which extentAt finds.
    if (message.find("expected ';' after") == std::string::npos || !placeIn(message, l, before))
      return false;
    std::size_t end = extentAt(t, before);
    fix = rewrite("Put the ';' in", end, end, ";");
  } else if (kind == "unread-text" || kind == "dollar") {
    // For a dollar the character to replace is at the mark itself; for unread text it is the one
    // that ended the program, at the place the message names, so the edit lies outside the marked
    // text. Only a '.' or '$' found there is replaced.
    std::size_t end = m.begin;
    if (kind == "unread-text" && !placeIn(message, l, end)) return false;
    if (end >= t.size() || (t[end] != '.' && t[end] != '$')) return false;
    if (kind == "dollar" && message.find("as at a '.'") == std::string::npos) return false;
    fix = rewrite("Write ';' for '" + std::string(1, t[end]) + "', so that the rest runs", end,
                  end + 1, ";");
  } else {
    return false;
  }
  return true;
}

Json codeActions(const Json& params) {
  Json actions = Json::array();
  std::unique_lock<std::mutex> hold(state_lock);
  Document* d = openDocument(params, hold, true);
  // The marks' offsets belong to the text that was checked, so until the latest text has been
  // checked no fix is offered. A missing trace is no reason to stop, as most kinds need none.
  if (!d || d->checked != d->generation) return actions;
  const Walk* w = d->traced && d->walked == d->generation ? &d->walk : nullptr;
  Lines l = indexLines(d->text);
  std::size_t from = offsetAt(l, params.at("range").at("start"));
  std::size_t to = offsetAt(l, params.at("range").at("end"));
  const Json& only = member(params, {"context", "only"});
  // A client may ask for some kinds of action only. An empty kind stands for all of them, so it
  // lets the quick fixes through as "quickfix" does.
  if (only.is_array() && std::none_of(only.begin(), only.end(),
                                      [](const Json& k) { return k == "quickfix" || k == ""; }))
    return actions;
  for (const Mark& m : d->marks) {
    Fix fix;
    // Touching is enough: a cursor at either end of a mark, where from equals to, still gets its
    // fix.
    if (m.end < from || m.begin > to || !fixOf(m, l, w, fix)) continue;
    Json edit = Json::array();
    // Both ranges refer to the text before any edit, as the protocol has it, so the inserted
    // statement does not shift the second. It is listed first, so that it also comes first where
    // both start at the same offset.
    if (!fix.statement.empty())
      edit.push_back({{"range", range(l, fix.before, fix.before)}, {"newText", fix.statement}});
    edit.push_back({{"range", range(l, fix.begin, fix.end)}, {"newText", fix.text}});
    actions.push_back({{"title", fix.title},
                       {"kind", "quickfix"},
                       {"diagnostics", {diagnosticOf(l, m)}},
                       {"isPreferred", true},
                       {"edit", {{"changes", {{uriOf(params).get<std::string>(), edit}}}}}});
  }
  return actions;
}

struct Method {
  const char* name;
  Feature answer;
};
// A handler is reached only through its entry here. The methods are compared exactly, case
// included, and the order of entries does not matter as long as no name is listed twice.
constexpr Method kFeatures[] = {
    {"textDocument/hover", hover},
    {"textDocument/definition", definition},
    {"textDocument/references", references},
    {"textDocument/documentHighlight", highlights},
    {"textDocument/prepareRename", prepareRename},
    {"textDocument/rename", rename},
    {"textDocument/documentSymbol", documentSymbols},
    {"textDocument/semanticTokens/full", semanticTokens},
    {"textDocument/semanticTokens/range", semanticTokensRange},
    {"textDocument/inlayHint", inlayHints},
    {"textDocument/completion", completion},
    {"textDocument/codeAction", codeActions},
};

}  // namespace

// Gives nullptr for a method that is not in the table, so the caller must test the result before
// calling it.
Feature featureOf(const std::string& method) {
  for (const Method& m : kFeatures)
    if (method == m.name) return m.answer;
  return nullptr;
}
