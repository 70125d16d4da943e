// SPDX-License-Identifier: MIT
#include "plain_scanner.h"

#include <cstdint>

#include "scanner/widths.h"

namespace {

// The limits as the language states them.
constexpr std::size_t kMostNames = 100;
constexpr std::size_t kMostConstants = 100;
constexpr std::size_t kLongestName = 7;
constexpr std::size_t kShown = 32;  // characters of a long name or number that a message shows

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

SYMBOLS singleSymbol(unsigned char c, bool& found) {
  constexpr std::string_view kSingles = "()=+-*/;.$";
  constexpr SYMBOLS kCodes[] = {LPAIR, RPAIR, SASSIGN,    SADD,    SSUB,
                                SMUL,  SDIV,  SSEMICOLON, SPERIOD, SEOF};
  std::size_t at = kSingles.find(static_cast<char>(c));
  found = c != 0 && at != std::string_view::npos;
  return found ? kCodes[at] : SID;
}

constexpr const char* kCtrlZText =
    "the text has ended at a Ctrl-Z just before; this and all after it is never read";

std::string shown(const std::string& s) {
  return s.size() <= kShown ? s : s.substr(0, kShown) + "...";
}

}  // namespace

// One more piece of the source; false at its end, which is read only once.
bool PlainScanner::readMore() {
  if (end_of_file) return false;
  std::size_t got = text.take();
  if (heard != nullptr) heard(got);
  end_of_file = got == 0;
  return got > 0;
}

// A byte order mark at the very start is passed over and takes no column;
// whether it is one shows only once three bytes are in, or fewer that
// already differ from it, or the end.
void PlainScanner::passByteOrderMark() {
  constexpr std::string_view kMark = "\xef\xbb\xbf";
  auto in = [&] { return text.text.substr(0, text.delivered); };
  while (in().size() < 3 && kMark.starts_with(in()) && readMore()) {
  }
  if (in().starts_with(kMark)) pos = 3;
}

unsigned char PlainScanner::getCHARF() {
  if (at_start) {
    at_start = false;
    passByteOrderMark();
  }
  for (;;) {
    if (ended || (pos == text.delivered && !readMore())) {
      if (!ended) {  // the end: after the text
        ch_line = next.line, ch_column = next.columnAfter();
        ch_pos = pos;
      }
      ended = true;
      ch_end = true;
      return '$';
    }
    ch_pos = pos;
    ch_end = false;
    auto c = static_cast<unsigned char>(text.text[pos++]);
    next.take(c, ch_line, ch_column);
#if TINY16_PLAIN_FAULT == 3  // a lone CR read as a blank
    if (c == '\r' && (pos == text.delivered || text.text[pos] != '\n')) return ' ';
#endif
    if (c == '\r') continue;
    if (c == 0x1a) {
      ended = true;
      ch_end = true;
      // Only what a file holds after it is looked at; the warning stands there.
      // Inside a comment, after the comment's own warning.
      if (warn != nullptr && look_ahead && pos < text.text.size()) {
        if (in_comment)
          ctrl_z_line = next.line, ctrl_z_column = next.columnAfter(), ctrl_z_pending = true;
        else
          warn(next.line, next.columnAfter(), "ctrl-z", kCtrlZText);
      }
      return '$';
    }
    return c == '\n' ? ' ' : c;
  }
}

void PlainScanner::getSymbol() {
  bool held = !geton;  // ch ended the name or number before, or a comment
  SYMBOLS before = symbol;
  comment_dollar = false;
  for (;;) {
    if (geton) ch = getCHARF();
    geton = true;
    bool lexoff = false;
    bool single = false;
    SYMBOLS code = singleSymbol(ch, single);
    // An unknown character repeats the symbol before, a "$" of the text too.
    sym_line = ch_line;
    sym_column = ch_column;
    sym_offset = ch_pos;
    sym_end = ch_end ? ch_pos : ch_pos + 1;  // the end of the text is no byte
    sym_repeated = false;
    if (single) {
      number_period = code == SPERIOD && held && before == SCONST;
      symbol = code;
      sym_dollar = code == SEOF && !ch_end;
    } else if (isDigit(ch)) {
      sym_dollar = false;
      number();
    } else if (isLetter(ch)) {
      sym_dollar = false;
      name();
    } else if (ch == '\'') {
      opener_line = ch_line;
      opener_column = ch_column;
      in_comment = true;
      do {
        ch = getCHARF();
        if (ch == '$') geton = false;
      } while (ch != '\'' && ch != '$');
      in_comment = false;
      comment_dollar = ch == '$' && !ch_end;
      if (ch == '$' && ch_end && warn != nullptr && !hush_unclosed)
        warn(opener_line, opener_column, "unclosed-comment",
             "this comment is never closed: the rest of the text is comment");
      if (ctrl_z_pending) warn(ctrl_z_line, ctrl_z_column, "ctrl-z", kCtrlZText);
      ctrl_z_pending = false;
      lexoff = true;
    } else if (ch == ' ') {
      held = false;
      lexoff = true;
#if TINY16_PLAIN_FAULT == 4  // an unknown character passed over as a blank
    } else if (true) {
      lexoff = true;
#endif
    } else {
      // Unknown: the symbol stays as it was; a run of them warns once.
      sym_repeated = true;
      if (warn != nullptr && (ch_pos != unknown_next || unknown_next == 0))
        warn(ch_line, ch_column, "unknown-char", "");
      if (warn != nullptr) unknown_next = ch_pos + 1;
    }
    if (!lexoff) return;
  }
}

void PlainScanner::passLimit(std::uint64_t at_line, std::uint64_t at_column,
                             const std::string& what) {
  limit_line = at_line;
  limit_column = at_column;
  limit_what = what;
  limit = "program.t16:" + std::to_string(at_line) + ":" + std::to_string(at_column) +
          ": error: " + what;
}

void PlainScanner::number() {
  std::uint64_t at_line = ch_line, at_column = ch_column;
  std::uint16_t cval = 0;
  std::string digits;
  bool big = false;  // past 32767
  std::uint32_t exact = 0;
  do {
    digits += static_cast<char>(ch);
    cval = static_cast<std::uint16_t>(cval * 10 + (ch - '0'));
    exact = exact * 10 + static_cast<std::uint32_t>(ch - '0');
    big = big || exact > 32767;
    if (big) exact = 32768;
    sym_end = ch_pos + 1;
    ch = getCHARF();
  } while (isDigit(ch));
  geton = false;
  symbol = SCONST;
  auto v = static_cast<Value>(cval);
  std::size_t k = 0;
  while (k < constants.size() && constants[k] != v) ++k;
  if (k == constants.size()) {
    if (k == kMostConstants) {
      passLimit(at_line, at_column,
                "too many constants: " + shown(digits) + " (limit is " +
                    std::to_string(kMostConstants) + ")");
      return;
    }
    constants.push_back(v);
  }
  attr = static_cast<std::uint16_t>(k);
  // A number past the table's limit is told of by the limit alone.
  if (big && warn != nullptr)
    warn(at_line, at_column, "big-number",
         "'" + shown(digits) + "' is past 32767, the largest 16-bit value; it reads as " +
             std::to_string(v));
}

// A name too long for the table is read only as far as its message shows it,
// and one character more, which tells whether it goes on.
// A name right after an apostrophe that follows a letter, as in don't: the
// apostrophe ended the comment inside a word.
void PlainScanner::apostropheBefore(std::size_t first, std::uint64_t at_line,
                                    std::uint64_t at_column) {
  std::size_t from = text.text.substr(0, 3) == "\xef\xbb\xbf" ? 3 : 0;
  if (warn == nullptr || first < from + 2) return;
  if (text.text[first - 1] != '\'' || !isLetter(static_cast<unsigned char>(text.text[first - 2])))
    return;
  std::size_t end = first;
  while (end < text.text.size() &&
         (isLetter(static_cast<unsigned char>(text.text[end])) ||
          isDigit(static_cast<unsigned char>(text.text[end])) || text.text[end] == '\r'))
    ++end;
  std::string word;
  for (std::size_t i = first; i < end; ++i)
    if (text.text[i] != '\r') word += text.text[i];
  warn(at_line, at_column - 1, "apostrophe",
       "this apostrophe ends the comment inside a word, and '" + word +
           "' after it is program; leave it out, as in 'dont'");
  hush_unclosed = true;
  apostrophe_seen = true;
}

void PlainScanner::name() {
  std::uint64_t at_line = ch_line, at_column = ch_column;
  std::size_t first = ch_pos;
  std::string id;
  do {
    id += static_cast<char>(ch);
    sym_end = ch_pos + 1;
    ch = getCHARF();
  } while ((isLetter(ch) || isDigit(ch)) && id.size() < kShown);
  geton = false;
  if (id.size() > kLongestName) {
    if (isLetter(ch) || isDigit(ch)) id += "...";
    passLimit(
        at_line, at_column,
        "name too long: " + id + " (at most " + std::to_string(kLongestName) + " characters)");
    return;
  }
#if TINY16_PLAIN_FAULT == 2  // keywords in any case
  for (char& c : id) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
#endif
  if (id == "input" || id == "print") {
    symbol = id == "input" ? SINPUT : SPRINT;
    apostropheBefore(first, at_line, at_column);
    return;
  }
  symbol = SID;
  std::size_t k = 0;
  while (k < names.size() && names[k] != id) ++k;
  bool fresh = k == names.size();
  if (fresh) {
    if (k == kMostNames) {
      passLimit(at_line, at_column,
                "too many names: " + id + " (limit is " + std::to_string(kMostNames) + ")");
      return;
    }
    names.push_back(id);
    apostropheBefore(first, at_line, at_column);
    std::string lower = id;
    for (char& c : lower) c = static_cast<char>(c | 0x20);
    if (warn != nullptr && (lower == "input" || lower == "print"))
      warn(at_line, at_column, "keyword-case",
           "'" + id + "' is a name, not the keyword '" + lower +
               "': keywords are written in lower case");
  }
  if (!fresh) apostropheBefore(first, at_line, at_column);
  attr = static_cast<std::uint16_t>(k);
}

void PlainScanner::placeAt(std::size_t at, std::uint64_t& at_line, std::uint64_t& at_column) const {
  PlainPlace place;
  std::size_t from = text.text.substr(0, 3) == "\xef\xbb\xbf" ? 3 : 0;
  for (std::size_t i = from; i < at; ++i)
    place.take(static_cast<unsigned char>(text.text[i]), at_line, at_column);
  place.take(static_cast<unsigned char>(text.text[at]), at_line, at_column);
}

// The second byte of some characters has a narrower range, so that none is
// written long, none is a UTF-16 surrogate and none lies past U+10FFFF. A
// byte's column is that of the bytes before it: a character that it cuts
// short counts as the bytes it is.
void PlainPlace::take(unsigned char c, std::uint64_t& at_line, std::uint64_t& at_column) {
  if (got > 0) {
    unsigned char low = 0x80, high = 0xbf;
    if (got == 1 && lead == 0xe0) low = 0xa0;
    if (got == 1 && lead == 0xed) high = 0x9f;
    if (got == 1 && lead == 0xf0) low = 0x90;
    if (got == 1 && lead == 0xf4) high = 0x8f;
    if (c >= low && c <= high) {
      at_line = line;
      at_column = columnAfter();
      code = code * 64 + (c - 0x80u);
      if (++got == length) {
        got = 0;
        column = char_column + charWidth(code);
      }
      return;
    }
    column = columnAfter();
    got = 0;
  }
  at_line = line;
  at_column = column;
  if (c == '\n') {
    ++line;
    column = 1;
  } else if (c == '\t') {
    column = (column - 1) / 8 * 8 + 9;
  } else if (c != '\r') {
    if (c >= 0xc2 && c <= 0xf4) {
      lead = c;
      got = 1;
      length = c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
      code = c - (c < 0xe0 ? 0xc0u : c < 0xf0 ? 0xe0u : 0xf0u);
      char_column = column;
    }
    ++column;
  }
}
