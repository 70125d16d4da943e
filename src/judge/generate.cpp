// SPDX-License-Identifier: MIT
// Programs for the conformance check, drawn toward what interpreters of the
// language get wrong: the group value and unbalanced parentheses, the wrap at
// every operator and in the digits, names and tables at their limits, bytes
// the language does not know, a missing '=' or ')', keywords in other cases,
// comments, '$', CR LF and lone CR, Ctrl-Z, a byte order mark, input that is
// no number or too big, the divide errors, deep nesting, empty and huge
// programs. A generator of its own (splitmix64), so that a seed gives the
// same program everywhere.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "judge/judge.h"

using namespace std::literals;

namespace {

struct Rng {
  std::uint64_t s;
  // Steps the state by a constant and mixes a copy of it. The arithmetic is unsigned and 64 bits
  // wide, so overflow wraps as the language defines.
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be 0. The remainder is taken in 64 bits before it is narrowed, so
  // the width of size_t does not change the result.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <class T, std::size_t N>
  const T& pick(const T (&a)[N]) {
    return a[below(N)];
  }
};

// Spellings of print and input in other cases stand beside plain names and names that merely begin
// like a keyword, such as printer.
const char* const kNames[] = {"a",     "b",     "c",       "x",      "y",     "n",
                              "a2",    "Total", "abcdefg", "Print",  "PRINT", "Input",
                              "INPUT", "pRiNt", "printer", "inputs", "i",     "p"};
const char* const kNumbers[] = {"0",      "1",     "2",     "3",     "7",      "10",
                                "007",    "255",   "256",   "1000",  "32767",  "32768",
                                "32769",  "40000", "65535", "65536", "65537",  "99999",
                                "100000", "200",   "181",   "182",   "1234567"};
// The views carry their lengths, and the last entry needs its sv suffix: made from a plain
// literal, the view would stop at the NUL and be empty.
const std::string_view kUnknown[] = {
    "\t", "_",    ",",    ":",    "!",    "\"",       "#",    "%",    "&",   "<",
    ">",  "?",    "@",    "[",    "]",    "^",        "`",    "{",    "|",   "}",
    "~",  "\x01", "\x7f", "\x80", "\xff", "\xc3\xa9", "\x0b", "\x0c", "\0"sv};
const char* const kInputs[] = {"0",     "1",      "-1",    "5",     "32767",      "-32768",
                               "32768", "-32769", "65536", "99999", "4294967296", "123456789012",
                               "+7",    "x",      "-",     "--5",   "7x",         "",
                               " ",     "3.5",    "0x10",  "\t9"};

// All the drawing methods share the one state in r, so each draw changes what the later ones give.
// program() sets names and clean, which the methods below it in the grammar read.
struct Generator {
  Rng r;
  std::vector<std::string> names;
  bool junk = false;
  bool clean = false;  // well formed: blanks, balanced groups, ';' between statements

  std::string name() {
    if (!clean && r.chance(4)) {  // past 7 characters: a limit
      std::string n = "n";
      // Adds 5 to 13 letters to the "n", so the name has 6 to 14 characters and falls on either
      // side of 7.
      for (std::size_t k = r.below(9) + 5; k > 0; --k) n += static_cast<char>('a' + r.below(26));
      return n;
    }
    // names must not be empty here; program() puts in at least one before it asks for a statement.
    return names[r.below(names.size())];
  }

  std::string number() {
    if (r.chance(10)) return std::to_string(r.below(70000));
    if (r.chance(3)) {
      // 6 to 35 digits, so the value may be far past any machine integer; leading zeros can occur.
      std::string digits;
      for (std::size_t k = r.below(30) + 6; k > 0; --k)
        digits += static_cast<char>('0' + r.below(10));
      return digits;
    }
    return r.pick(kNumbers);
  }

  std::string blank() {
    // One draw is read against rising bounds. In a clean program 0 to 69 gives a space, 70 to 84
    // nothing, 85 to 94 LF and 95 to 99 CR LF.
    std::size_t k = r.below(100);
    if (clean) return k < 70 ? " " : k < 85 ? "" : k < 95 ? "\n" : "\r\n";
    if (k < 55) return " ";
    if (k < 70) return "";
    if (k < 80) return r.chance(50) ? "\n" : "\r\n";
    // A comment in single quotes. No piece contains a quote, so the body cannot close it early.
    if (k < 87) {
      std::string body;
      const char* const pieces[] = {"x", " ", "=", ";", "(", "\r\n", "print", "1", "$"};
      for (std::size_t n = r.below(6); n > 0; --n) body += r.pick(pieces);
      return " '" + body + "' ";
    }
    if (k < 95) return std::string(r.pick(kUnknown));
    return r.chance(50) ? "\r" : "\t";
  }

  // Calls expr for a group, which calls back here one level deeper; the bound of 6 on depth ends
  // the recursion. At that depth a draw meant for a group falls through to a name, or to a stray
  // ")" when not clean.
  std::string operand(int depth) {
    std::size_t k = r.below(100);
    if (k < 35) return name();
    if (k < 65) return number();
    if (k < 83 && depth < 6) {
      std::string close = clean || r.chance(80) ? ")" : "";
      return "(" + blank() + expr(depth + 1) + blank() + close;
    }
    if (k < 92 && !clean) return ")";
    if (clean) return name();
    return "";
  }

  std::string expr(int depth = 0) {
    std::string e = operand(depth);
    // "/" stands once among seven and the others twice, so it is drawn half as often as each of
    // them.
    const char* const ops[] = {"+", "-", "*", "/", "+", "-", "*"};
    // Adds at most 10 operators, each further one with a chance of 55 in 100.
    for (int n = 0; r.chance(55) && n < 10; ++n)
      e += blank() + r.pick(ops) + blank() + operand(depth);
    if (r.chance(clean ? 1 : 4)) e += r.chance(50) ? " / 0" : " / (0 - 1)";
    return e;
  }

  std::string statement() {
    // Of 100 draws, 40 are assignments, 18 inputs, 32 prints, 4 the fixed pair below and 6 an
    // empty statement.
    std::size_t k = r.below(100);
    if (k < 40) {
      const char* const between[] = {"+", "$", "(", ";", "", "print", ":"};
      return name() + blank() + (clean || r.chance(90) ? "=" : r.pick(between)) + blank() + expr();
    }
    if (k < 58) {
      const char* const other[] = {"$", "=", "(", ")", "print", "input", ""};
      std::string target = clean || r.chance(70) ? name() : r.chance(50) ? number() : r.pick(other);
      return (r.chance(90) ? "input " : "INPUT ") + target;
    }
    if (k < 90) {
      const char* const keyword[] = {"print ", "print ", "print ", "print(", "Print ", "print"};
      return r.pick(keyword) + expr();
    }
    // a becomes -32768, and dividing it by -1 gives 32768, one more than a signed 16-bit number
    // can hold. The text has its own ';', so this one draw yields two statements.
    if (k < 94) return "a = 0 - 32767 - 1; b = a / (0 - 1)";
    return "";
  }

  std::string deep() {
    // With n = 2 the first form is "((1" and up to three ")", the second "(1)+(1)+(1)". So the
    // first is deep and mostly unclosed, the second long but flat.
    std::size_t n = r.below(3000) + 1;
    std::string s = "print ";
    if (r.chance(50)) {
      s += std::string(n, '(') + "1" + std::string(r.below(4), ')');
    } else {
      for (std::size_t k = 0; k < n; ++k) s += "(1)+";
      s += "(1)";
    }
    return s + ".";
  }

  std::string program() {
    std::size_t k = r.below(100);
    if (k < 2) return "";
    if (k < 4) return deep();
    if (k < 10) {  // the name table at its limit, and past it
      // 95 to 104 assignments, each to a new name, v0 upward.
      std::size_t n = r.below(10) + 95;
      std::string s;
      for (std::size_t i = 0; i < n; ++i)
        s += "v" + std::to_string(i) + " = " + std::to_string(i) + ";";
      return s + "print v0.";
    }
    if (k < 14) {  // the constant table at its limit, and past it
      // Consecutive values are distinct, so each print brings a new constant. The largest possible
      // is 59999 + 103 = 60102.
      std::size_t n = r.below(10) + 95, base = r.below(60000);
      std::string s;
      for (std::size_t i = 0; i < n; ++i) s += "print " + std::to_string(base + i) + ";";
      return s + "print 1.";
    }
    names.clear();
    for (std::size_t n = r.below(5) + 1; n > 0; --n) names.emplace_back(r.pick(kNames));
    clean = r.chance(50);
    // Junk goes only into programs that are not clean, about one in five of those that get this
    // far.
    junk = !clean && r.chance(40);
    std::size_t statements = r.chance(3) ? r.below(2000) + 200 : r.below(12) + 1;
    std::string s;
    if (r.chance(5)) s += "\xef\xbb\xbf";
    for (std::size_t i = 0; i < statements; ++i) {
      if (i) s += (clean || r.chance(90) ? ";" : r.chance(50) ? ";;" : " ") + blank();
      s += statement();
    }
    // Three of the ten entries are a plain ".". Three others go on with a print, so an interpreter
    // that reads past the "." or "$" shows it by an extra 9, 8 or 7.
    const char* const ends[] = {
        ".", ".", ".", "", "$", ". print 9.", ".\x1a print 8.", "\r\n", "'unclosed", "$ print 7."};
    s += clean ? "." : r.pick(ends);
    if (junk) {
      for (std::size_t n = r.below(4) + 1; n > 0; --n) {
        const char* const pieces[] = {"\r", "\x1a", "$", "'", ")", "(", "=", ";", "_", "\t"};
        // The + 1 allows a place after the last byte, and keeps the bound above 0.
        s.insert(r.below(s.size() + 1), r.pick(pieces));
      }
    }
    return s;
  }

  std::string input() {
    if (r.chance(10)) return "";
    std::string in;
    // Up to six entries. The drawn numbers run from -40000 to 70000; the cast to long comes before
    // the subtraction, which would wrap in an unsigned type.
    for (std::size_t n = r.below(7); n > 0; --n) {
      in += r.chance(60) ? std::to_string(static_cast<long>(r.below(110001)) - 40000)
                         : std::string(r.pick(kInputs));
      in += r.chance(85) ? "\n" : r.chance(50) ? " " : "\r\n";
    }
    if (r.chance(10)) in += "\n\n";
    return in;
  }
};

}  // namespace

Generated generate(std::uint64_t seed) {
  // The values go in by position: the seed into the generator's state, then names and junk.
  // Members moved or added ahead of these would shift them.
  Generator g{{seed}, {}, false};
  Generated out;
  // The input is drawn from the state the program left behind, so a change to how programs are
  // drawn changes the inputs too.
  out.program = g.program();
  out.input = g.input();
  return out;
}
