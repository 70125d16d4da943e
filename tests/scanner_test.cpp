// SPDX-License-Identifier: MIT
// The symbol stream itself, where the console output cannot show it.
#include "scanner/scanner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "driver/driver.h"

using namespace std::literals;

namespace {

using Symbols = std::vector<std::pair<SYMBOLS, int>>;

// The symbols of a source, up to and with the second end symbol in a row.
Symbols scan(std::string_view source) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_EQ(write(fds[1], source.data(), source.size()), static_cast<ssize_t>(source.size()));
  close(fds[1]);
  prepareRun();
  p_srcfile = fds[0];
  Symbols seen;
  int ends = 0;
  Cursor c = startCursor();
  while (ends < 2 && seen.size() < 50) {
    c = getSymbol(c);
    seen.emplace_back(c.symbol, c.attr);
    ends = c.symbol == SEOF ? ends + 1 : 0;
  }
  close(fds[0]);
  return seen;
}

TEST(Scanner, UnknownCharacterRepeatsThePreviousSymbol) {
  EXPECT_EQ(scan("a_b"), (Symbols{{SID, 0}, {SID, 0}, {SID, 1}, {SEOF, 1}, {SEOF, 1}}));
  EXPECT_EQ(scan("\tx"), (Symbols{{SID, 0}, {SID, 0}, {SEOF, 0}, {SEOF, 0}}));
}

TEST(Scanner, DollarEndsButTheScanGoesOnAfterIt) {
  EXPECT_EQ(scan("1$2"), (Symbols{{SCONST, 0}, {SEOF, 0}, {SCONST, 1}, {SEOF, 1}, {SEOF, 1}}));
  // The dollar ends the symbols inside a comment too. The quote after it then opens a new comment
  // that swallows the x, while in the next case the x is read as a name.
  EXPECT_EQ(scan("'c$'x"), (Symbols{{SEOF, 0}, {SEOF, 0}}));
  EXPECT_EQ(scan("'c$x"), (Symbols{{SEOF, 0}, {SID, 0}, {SEOF, 0}, {SEOF, 0}}));
}

TEST(Scanner, KeywordsLeaveAttrAlone) {
  // Print differs from the keyword in case, so it is a name and takes index 2, which the keyword
  // print then leaves in attr.
  EXPECT_EQ(
      scan("b a input Print print"),
      (Symbols{{SID, 0}, {SID, 1}, {SINPUT, 1}, {SID, 2}, {SPRINT, 2}, {SEOF, 2}, {SEOF, 2}}));
  EXPECT_EQ(tid.n, 3);
  EXPECT_STREQ(tid.tab[2], "Print");
}

TEST(Scanner, SingleCharacterSymbols) {
  EXPECT_EQ(scan("()=+-*/;."), (Symbols{{LPAIR, 0},
                                        {RPAIR, 0},
                                        {SASSIGN, 0},
                                        {SADD, 0},
                                        {SSUB, 0},
                                        {SMUL, 0},
                                        {SDIV, 0},
                                        {SSEMICOLON, 0},
                                        {SPERIOD, 0},
                                        {SEOF, 0},
                                        {SEOF, 0}}));
}

TEST(Scanner, NumbersAcrossCarriageReturnsAndTheirTable) {
  // The carriage return is skipped within the number, so 12 and 34 make 1234, and the later 1234
  // finds index 0 again. Unlike the dollar, \x1a ends the scan for good: the 9 is never read.
  EXPECT_EQ(
      scan("12\r34 5\n007 1234 70000\x1a 9"),
      (Symbols{
          {SCONST, 0}, {SCONST, 1}, {SCONST, 2}, {SCONST, 0}, {SCONST, 3}, {SEOF, 3}, {SEOF, 3}}));
  ASSERT_EQ(ctab.n, 4);
  EXPECT_EQ(ctab.tab[0], 1234);
  EXPECT_EQ(ctab.tab[1], 5);
  EXPECT_EQ(ctab.tab[2], 7);
  // Values wrap at 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(ctab.tab[3], 4464);
}

// The byte that ends a name or number begins the next symbol, whatever it is.
TEST(Scanner, WhatEndsANameOrNumberIsReadNext) {
  struct Case {
    std::string_view source;
    Symbols symbols;
  };
  // The literal after \x1a is split because c and d are hex digits and would join the escape.
  const Case cases[] = {
      {"ab\tc", {{SID, 0}, {SID, 0}, {SID, 1}, {SEOF, 1}, {SEOF, 1}}},
      {"ab\x01", {{SID, 0}, {SID, 0}, {SEOF, 0}, {SEOF, 0}}},
      {"ab\x1a"
       "cd",
       {{SID, 0}, {SEOF, 0}, {SEOF, 0}}},
      {"a\rb c", {{SID, 0}, {SID, 1}, {SEOF, 1}, {SEOF, 1}}},
      {"a'x'b", {{SID, 0}, {SID, 1}, {SEOF, 1}, {SEOF, 1}}},
      {"a'x$b", {{SID, 0}, {SEOF, 0}, {SID, 1}, {SEOF, 1}, {SEOF, 1}}},
      {"12\r\n+3", {{SCONST, 0}, {SADD, 0}, {SCONST, 1}, {SEOF, 1}, {SEOF, 1}}},
      {"x(y", {{SID, 0}, {LPAIR, 0}, {SID, 1}, {SEOF, 1}, {SEOF, 1}}},
      {"print(7", {{SPRINT, 0}, {LPAIR, 0}, {SCONST, 0}, {SEOF, 0}, {SEOF, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan(c.source), c.symbols) << c.source;
}

}  // namespace

// ---- where each symbol stands: its bytes in the file ----

// The bytes of each symbol, up to and with the first end symbol; an end of
// the text is shown as "<end>" with its offset.
std::vector<std::string> spans(std::string_view source) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    EXPECT_EQ(write(fds[1], source.data(), source.size()), static_cast<ssize_t>(source.size()));
    close(fds[1]);
  });
  prepareRun();
  p_srcfile = fds[0];
  std::vector<std::string> seen;
  Cursor c = startCursor();
  for (int n = 0; n < 50; ++n) {
    c = getSymbol(c);
    Span s = spanOf(c);
    EXPECT_LE(s.offset, s.end);
    if (atTextEnd(c)) {
      seen.push_back("<end>@" + std::to_string(s.offset));
      break;
    }
    seen.emplace_back(source.substr(s.offset, s.end - s.offset));
  }
  writer.join();
  close(fds[0]);
  return seen;
}

using Texts = std::vector<std::string>;

TEST(Scanner, EachSymbolKnowsItsBytes) {
  struct Case {
    std::string_view source;
    Texts texts;
  };
  const Case cases[] = {
      {"ab = 12 + x7;", {"ab", "=", "12", "+", "x7", ";", "<end>@13"}},
      {"2a print(", {"2", "a", "print", "(", "<end>@9"}},
      {"a_b", {"a", "_", "b", "<end>@3"}},  // the unknown character's repeated symbol
      {"12\r34 q\r\nr", {"12\r34", "q", "r", "<end>@10"}},  // a carriage return inside a number
      {"x$ y", {"x", "$", "y", "<end>@4"}},
      {"'c' z\x1a tail", {"z", "<end>@5"}},        // the text ends at the Ctrl-Z
      {"\xEF\xBB\xBFk 1", {"k", "1", "<end>@6"}},  // the byte order mark is counted
      {"123456789012b", {"123456789012", "b", "<end>@13"}},
  };
  for (const Case& c : cases) EXPECT_EQ(spans(c.source), c.texts) << c.source;
}

// A name or number that a block's end cuts in two is still where it stands.
TEST(Scanner, SymbolsAcrossTheEdgeOfABlock) {
  for (std::size_t before : {std::size_t{65534}, std::size_t{65535}, std::size_t{65536}}) {
    std::string source(before, ' ');
    source += "abc 98765432109 +";
    Texts texts = spans(source);
    EXPECT_EQ(texts, (Texts{"abc", "98765432109", "+", "<end>@" + std::to_string(source.size())}))
        << before;
  }
}
