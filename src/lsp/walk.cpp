// SPDX-License-Identifier: MIT
// The trace of tiny16's walk, read back as the document's tokens and its
// variables: where each is first given a value and how often it is read.
#include <algorithm>

#include "lsp/lsp.h"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The trace's numbers, taken only where they are whole and in range: any
// other value, a float among them, reads as absent.
std::uint64_t place(const Json& e, const char* field) {
  auto it = e.find(field);
  return it != e.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

int indexOf(const Json& e) {
  auto it = e.find("index");
  if (it == e.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > kMostIndex)
    return -1;
  return static_cast<int>(it->get<std::uint64_t>());
}

std::string text(const Json& e, const char* field) {
  auto it = e.find(field);
  return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool yes(const Json& e, const char* field) {
  auto it = e.find(field);
  return it != e.end() && it->is_boolean() && it->get<bool>();
}

// A 16-bit value as the output writes it; nothing for another number.
bool value(const Json& e, std::string& shown) {
  auto it = e.find("value");
  if (it == e.end() || !it->is_number_integer()) return false;
  if (it->is_number_unsigned() ? it->get<std::uint64_t>() > 32767
                               : it->get<std::int64_t>() < -32768)
    return false;
  shown = std::to_string(it->get<std::int64_t>());
  return true;
}

// The end of a name or number from begin; a CR inside one is passed over.
template <typename Part>
std::size_t wordEnd(std::string_view t, std::size_t begin, Part part) {
  std::size_t end = begin;
  for (std::size_t i = begin; i < t.size() && (part(t[i]) || t[i] == '\r'); ++i)
    if (t[i] != '\r') end = i + 1;
  return end;
}

Token tokenOf(std::string_view t, const Symbol& s) {
  Token k{s.begin, s.begin, kOperator, -1};
  if (s.begin >= t.size()) return k;
  if (s.repeated) {
    k.end = s.begin + charLength(t, s.begin);
    k.type = kUnknownChar;
  } else if (s.kind == "SID") {
    k.end = wordEnd(t, s.begin, letterOrDigit);
    k.type = kName;
    k.index = s.index;
  } else if (s.kind == "SINPUT" || s.kind == "SPRINT") {
    k.end = wordEnd(t, s.begin, letterOrDigit);
    k.type = kKeyword;
  } else if (s.kind == "SCONST") {
    k.end = wordEnd(t, s.begin, digit);
    k.type = kNumber;
  } else if (s.kind != "SEOF" || t[s.begin] == '$') {
    k.end = s.begin + 1;  // the end of the text delivers SEOF too, at no character
  }
  return k;
}

// Blanks, comments and the characters that are not of the language between
// the symbols; past the last symbol only blanks and comments, up to the
// first character of text that the walk did not read.
bool scanGap(std::string_view t, std::size_t i, std::size_t to, bool last,
             std::vector<Token>& out) {
  while (i < to) {
    char c = t[i];
    if (c == ' ' || c == '\n' || c == '\r') {
      ++i;
    } else if (c == '\'') {
      auto close = t.find('\'', i + 1);
      std::size_t end = close == std::string_view::npos ? t.size() : close + 1;
      out.push_back({i, std::min(end, to), kComment, -1});
      i = end;
    } else if (c == '\x1a' || last) {
      return false;  // a Ctrl-Z ends the text
    } else {
      std::size_t end = i + charLength(t, i);
      out.push_back({i, end, kUnknownChar, -1});
      i = end;
    }
  }
  return true;
}

Variable& variable(Walk& w, int index) {
  if (static_cast<std::size_t>(index) >= w.variables.size())
    w.variables.resize(static_cast<std::size_t>(index) + 1);
  return w.variables[static_cast<std::size_t>(index)];
}

void give(Walk& w, int index, const Symbol& at, std::string_view t, bool by_input) {
  if (index < 0) return;
  Variable& v = variable(w, index);
  if (v.given) return;
  Token k = tokenOf(t, at);
  v.given = true;
  v.by_input = by_input;
  v.given_begin = k.begin;
  v.given_end = k.end;
}

// An assignment is a name at the start of a Stat, then any one symbol, then
// an expression; an input is "input", then any one symbol whose index is the
// variable's. A name is read where an Operand begins at it.
void take(Reading& r, const Json& e) {
  const Lines& l = *r.lines;
  std::string event = text(e, "event");
  if (event == "symbol") {
    Symbol s;
    s.kind = text(e, "symbol");
    s.line = place(e, "line");
    s.column = place(e, "column");
    // The trace's own bytes of the symbol, where it gives them (version 2);
    // an unknown character is taken whole, though each of its bytes is one.
    std::uint64_t offset = place(e, "offset"), end = place(e, "end");
    bool spanned = e.contains("offset") && offset <= end && end <= l.text.size();
    s.begin = spanned ? static_cast<std::size_t>(offset) : offsetOfPlace(l, s.line, s.column);
    s.repeated = yes(e, "repeated");
    if (s.kind == "SID" || s.kind == "SCONST") r.attr = indexOf(e);
    s.index = r.attr;
    Token k = tokenOf(l.text, s);
    if (spanned && !s.repeated) k.end = static_cast<std::size_t>(end);
    s.end = k.end;
    std::string name = text(e, "name");
    if (s.kind == "SID" && r.attr >= 0 && !s.repeated && !name.empty()) {
      Variable& v = variable(r.walk, r.attr);
      if (v.name.empty()) {
        v.name = name;
        v.first_begin = k.begin;
        v.first_end = k.end;
      }
    }
    r.symbols.push_back(std::move(s));
    if (r.input_target) give(r.walk, r.attr, r.symbols.back(), l.text, true);
    r.input_target = false;
  } else if ((event == "assign" || event == "print") && r.symbols.size() >= 2) {
    // written when the symbol after the statement is current: the hint
    // stands after the one before it
    std::string shown;
    if (!value(e, shown)) return;
    int index = indexOf(e);
    std::string label = event == "print" ? "PRINT " + shown
                        : index < 0
                            ? std::string()
                            : text(e, "name") + "[" + std::to_string(index) + "] = " + shown;
    std::size_t at = r.symbols[r.symbols.size() - 2].end;
    // every group of an expression lasts to its end, whatever ')' stands before
    if (r.groups > 0)
      r.walk.hints.push_back({at, std::string(static_cast<std::size_t>(r.groups), ')')});
    if (!label.empty()) r.walk.hints.push_back({at, label});
  } else if (event == "enter" && !r.symbols.empty()) {
    std::string rule = text(e, "rule");
    Symbol& s = r.symbols.back();
    bool here = place(e, "line") == s.line && place(e, "column") == s.column;
    if (rule == "Stat" && s.kind == "SID") give(r.walk, s.index, s, l.text, false);
    if (rule == "Stat") r.input_target = s.kind == "SINPUT";
    if (rule == "Stat") r.groups = 0;
    if (rule == "Operand" && here && s.kind == "LPAIR") ++r.groups;
    if (rule == "Operand" && here && s.kind == "SID" && !s.counted && s.index >= 0) {
      s.counted = true;
      ++variable(r.walk, s.index).reads;
    }
  }
}

}  // namespace

bool letterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A name, keyword or number to its last letter or digit, anything else one
// character; nothing at a line's end.
std::size_t extentAt(std::string_view t, std::size_t begin) {
  if (begin >= t.size() || t[begin] == '\n' || t[begin] == '\r') return begin;
  if (letterOrDigit(t[begin])) return wordEnd(t, begin, letterOrDigit);
  return begin + charLength(t, begin);
}

void readEvent(Reading& r, std::string_view line) {
  // Most of a trace is what the walk computes, which is not read here.
  for (std::string_view passed :
       {"\"event\":\"leave\"", "\"event\":\"operation\"", "\"event\":\"group\""})
    if (line.find(passed) != std::string_view::npos) return;
  Json e = Json::parse(line, nullptr, false);
  if (e.is_object()) take(r, e);
}

void finishWalk(Reading& r) {
  const Lines& l = *r.lines;
  std::vector<Token> found;
  for (const Symbol& s : r.symbols) {
    Token k = tokenOf(l.text, s);
    k.end = s.end;
    if (k.end > k.begin) found.push_back(k);
  }
  r.symbols.clear();
  std::stable_sort(found.begin(), found.end(),
                   [](const Token& a, const Token& b) { return a.begin < b.begin; });
  std::size_t at = l.text.starts_with("\xef\xbb\xbf") ? 3 : 0;
  for (const Token& k : found) {
    if (k.begin < at) continue;  // a byte delivered twice, or inside one before
    if (!scanGap(l.text, at, k.begin, false, r.walk.tokens)) return;
    r.walk.tokens.push_back(k);
    at = k.end;
  }
  scanGap(l.text, at, l.text.size(), true, r.walk.tokens);
}

const Token* tokenAt(const Walk& w, std::size_t offset, TokenType type) {
  auto it = std::upper_bound(w.tokens.begin(), w.tokens.end(), offset,
                             [](std::size_t o, const Token& k) { return o < k.begin; });
  // The token the offset is in, or the one it ends, as a cursor after a name.
  for (int back = 0; back < 2 && it != w.tokens.begin(); ++back) {
    --it;
    if (it->type == type && it->begin <= offset && offset <= it->end) return &*it;
    if (it->end < offset) break;
  }
  return nullptr;
}
