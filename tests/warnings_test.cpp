// SPDX-License-Identifier: MIT
// Warnings, case by case: a program, what is typed, and the warnings it
// gives, each as its place, its kind and a word of its text. Every case runs
// three ways: as ever, with -W and with --check. With -W, standard output and
// the status are those of the run without it; read through, the warnings are
// the run's but for what only a run can see.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "process.h"
#include "warning_lines.h"

using namespace std::literals;

namespace {

struct Case {
  // Becomes part of the test's name through caseName, so gtest needs it to be unique within its
  // group and made of letters and digits.
  const char* name;
  // A view, not a copy: literals last for the whole run, and a string built at run time has to
  // last as long. A view made from a plain literal ends at the first zero byte, and a hex escape
  // takes in the hex digits behind it, so no digit or letter from a to f may directly follow one
  // such as "\x1a".
  std::string_view source;
  // Typed in the plain run and the -W run; the check is started with empty input instead.
  std::string_view input;
  // "LINE:COLUMN kind word": the word stands in the text. The kinds wrap and
  // not-a-number, and the note after a divide error, come from a run only;
  // divide-by-zero from --check only, and so does all after "C ", which the
  // check reads past a divide error.
  std::vector<std::string> warnings;
};

// gtest finds this through the namespace of Case and prints the name for a failed case; without it
// the report would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Cuts the expected list down to what this way of running can give, then compares it with the
// found list one by one, so order counts as well as content. The caller passes the same list for
// -W and for --check, and check says which of the two is meant.
void expectWarnings(const std::vector<Found>& found, const std::vector<std::string>& expected,
                    bool check, const char* how) {
  std::vector<std::string> wanted;
  for (std::string w : expected) {
    // The mark has to go before the kind is looked for: in "C 1:22 divide-by-zero" the first blank
    // stands after the C, and the place would be taken for the kind.
    bool past_the_cut = w.compare(0, 2, "C ") == 0;
    if (past_the_cut) w.erase(0, 2);
    std::string kind = w.substr(w.find(' ') + 1);
    // With no word after the kind, as in "1:9 ctrl-z", find gives npos and substr keeps the whole
    // rest.
    kind = kind.substr(0, kind.find(' '));
    // A check wants what is not run-only, marked entries included; a run wants neither marked
    // entries nor divide-by-zero. From "2:9 note divisor" and "2:9 divide-by-zero 'Divide error'"
    // the run therefore keeps the first and the check the second.
    if (check ? !runOnly(kind) : kind != "divide-by-zero" && !past_the_cut) wanted.push_back(w);
  }
  // The loop below indexes found by the length of wanted, so unequal lengths must stop here. The
  // ASSERT leaves this function only; the calling test goes on.
  ASSERT_EQ(found.size(), wanted.size()) << how;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    std::string place = wanted[i].substr(0, wanted[i].find(' '));
    std::string rest = wanted[i].substr(place.size() + 1);
    std::string kind = rest.substr(0, rest.find(' '));
    // Everything after the kind is one phrase, blanks included. With no phrase the word is empty,
    // and since an empty string is found at 0 in whatever text there is, only place and kind are
    // then tested.
    std::string word = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
    EXPECT_EQ(found[i].place, place) << how << " #" << i;
    EXPECT_EQ(found[i].kind, kind) << how << " #" << i;
    EXPECT_NE(found[i].text.find(word), std::string::npos)
        << how << " #" << i << ": '" << word << "' not in: " << found[i].text;
  }
}

class Warnings : public testing::TestWithParam<Case> {};

// The plain run is the measure for the other two: -W may add warning and note lines to standard
// error but change nothing else, and --check must give the same list less what only a run sees.
// Each launch is a run of its own, so none depends on what another left behind.
TEST_P(Warnings, SameRunAndTheCheckAgrees) {
  const Case& c = GetParam();
  Outcome plain = runSource(c.source, c.input);
  Outcome warned = runSource(c.source, c.input, {"-W"});
  Outcome checked = runSource(c.source, "", {"--check"});
  // A crash stops the case at once, as the comparisons after it would only bury the cause under
  // further failures.
  ASSERT_FALSE(crashed(warned)) << "signal " << warned.signal << ", status " << warned.status;
  ASSERT_FALSE(crashed(checked)) << "signal " << checked.signal << ", status " << checked.status;
  EXPECT_EQ(warned.out, plain.out);
  EXPECT_EQ(warned.status, plain.status);
  // Taking the warning and note lines out of the -W run must leave exactly the plain run's
  // standard error, so an error message that belongs to the program itself has to appear in both.
  EXPECT_EQ(withoutWarnings(warned.err), plain.err);
  EXPECT_TRUE(warningsIn(plain.err).empty());
  expectWarnings(warningsIn(warned.err), c.warnings, false, "-W");
  expectWarnings(warningsIn(checked.err), c.warnings, true, "--check");
  EXPECT_EQ(checked.out, "");
  bool any = false;
  // Notes do not count toward the check's status; one true warning is enough.
  for (const Found& f : warningsIn(checked.err)) any = any || f.kind != "note";
  // Only status 4 of the plain run carries over to the check. A name that is too long ends a run
  // this way. A run stopped by a divide error has another status, so the check of that source
  // falls to the choice between 5 and 0.
  int limit = plain.status == 4 ? 4 : 0;
  // Read as: 4 if a limit was met, else 5 if the check warned, else 0. For "print a / 0" the check
  // gives divide-by-zero, hence 5; for -32768 / -1 it has nothing to say, hence 0, though the run
  // itself stops there.
  EXPECT_EQ(checked.status, limit != 0 ? limit : any ? 5 : 0);
}

std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// The apostrophe and 65534 letters fill bytes 0 to 65534, so the two bytes of the last character
// fall on 65535 and 65536, either side of the 64 KiB edge. It takes one column, 65536, which puts
// the '_' at column 65540. This string must stay above the table that views it, because objects in
// one file are initialized in the order they are defined.
const std::string kCharacterAcrossTheEdge = "'" + std::string(65534, 'x') + "\xc3\xa9' a_b = 3.";

// Makes an array named after the group and runs each of its entries through the Warnings test. The
// cases have to be variadic: the preprocessor splits at commas inside braces, and __VA_ARGS__ puts
// the pieces together again. The group's name also begins the test names, so it can be used once
// only.
#define CASES(group, ...)                \
  const Case k##group[] = {__VA_ARGS__}; \
  INSTANTIATE_TEST_SUITE_P(group, Warnings, testing::ValuesIn(k##group), caseName)

// clang-format off
// ---- characters the language does not know ----
CASES(UnknownCharacters,
  {"UnderscoreRepeatsTheName", "a_b = 3.", "\n",
   {"1:2 unknown-char 'a'", "1:3 unset 'b'", "1:5 early-end '='"}},
  {"TabRepeatsTheSymbolBefore", "a = 1;\n\tb = 2.", "\n", {"2:1 unknown-char ';'"}},
  {"ColonBeforeTheEquals", "a := 5.", "\n", {"1:3 unknown-char ':'", "1:4 early-end '='"}},
  {"ARunIsOneWarning", "a = 1;,, b = 2;, c = 3.", "\n",
   {"1:7 unknown-char ','", "1:16 unknown-char ','"}},
  {"BytesAbove127", "print 1 \xc3\xa9.", "\n", {"1:9 unknown-char '\xc3\xa9' (U+00E9)"}},
  {"MinusSignOfATypesetter", "print 3 \xe2\x88\x92 1.", "\n",
   {"1:9 unknown-char '\xe2\x88\x92' (U+2212) is not a character of the language; it repeats '3'; subtraction is written '-'"}},
  {"CurlyQuotes", "print 1; \xe2\x80\x98note\xe2\x80\x99 print 2.", "\n",
   {"1:10 unknown-char (U+2018)", "1:15 unknown-char (U+2019)", "1:16 unset 'note'", "1:17 early-end"}},
  {"TimesSign", "a = 2 \xc3\x97 3.", "\n", {"1:7 unknown-char written '*'"}},
  {"NoBreakSpace", "a = 1;\xc2\xa0print a.", "\n", {"1:7 unknown-char no-break space"}},
  {"NoWholeCharacter", "print 1 \xe2\x88.", "\n", {"1:9 unknown-char '\\xe2'"}},
  {"RemainderSign", "x = 7 % 2.", "\n", {"1:7 unknown-char no remainder operator"}},
  {"HashIsNoComment", "# note\nprint 1.", "\n", {"1:1 unknown-char between apostrophes", "1:3 assign", "2:1 early-end expected ';' after 'note'"}},
  {"HalfAByteOrderMark", "\xef\xbb", "\n",
   {"1:1 unknown-char", "1:2 assign", "1:3 missing-operand"}},
  {"ACharacterIsOneColumn", "'\xc3\xa9\xe2\x82' a_b = 3.", "\n",
   {"1:8 unknown-char 'a'", "1:9 unset 'b'", "1:11 early-end '='"}},
  {"ACharacterCutByALineEnd", "a = 1;'\xc3\n'_b = 2.", "\n", {"2:2 unknown-char ';'"}},
  {"ACharacterAcrossABlockEdge", kCharacterAcrossTheEdge, "\n",
   {"1:65540 unknown-char 'a'", "1:65541 unset 'b'", "1:65543 early-end '='"}},
  {"AByteOrderMarkAlone", "\xef\xbb\xbf", "\n", {}},
  {"AByteOrderMarkBeforeText", "\xef\xbb\xbfprint 1 _ 2.", "\n", {"1:9 unknown-char"}},
  {"TheFirstSymbolRepeated", "\tprint 3.", "\n",
   {"1:1 unknown-char nameless variable, '[0]'", "1:9 assign 'print'"}});

// ---- statements ----
CASES(Statements,
  {"AssignmentWithoutEquals", "a + 5; print a.", "\n", {"1:3 assign '+'"}},
  {"EndOfTextForTheEquals", "a", "\n", {"1:2 assign ends"}},
  {"InputOfANumber", "input 5; print a.", "9\n", {"1:7 input-name shows as '[0]'"}},
  {"InputOfAKeyword", "b = 1; input print; print b.", "4\n", {"1:14 input-name 'b'"}},
  {"NoSemicolonBetween", "a = 1 b = 2.", "\n", {"1:7 early-end expected ';' after '1' at line 1, column 5"}},
  {"NoSemicolonAtALineEnd", "input a; input b\nm = (a + b) / 2;\nprint m.", "1\n2\n",
   {"2:1 early-end expected ';' after 'b' at line 1, column 16"}},
  {"ANumberWithAnExponent", "x = 1e3; print x.", "\n", {"1:6 early-end digits alone"}},
  {"TimesAsALetter", "a = 3 x 4.", "\n", {"1:7 early-end 'x' is no operator"}},
  {"ModAsAnOperator", "print 7 mod 2.", "\n", {"1:9 early-end no 'mod'"}},
  {"PowerAsTwoStars", "print 2 ** 3.", "\n", {"1:10 missing-operand no '**'"}},
  {"CommentAsTwoSlashes", "print 6 // 2.", "\n", {"1:10 missing-operand '//' begins no comment", "1:9 note divisor"}},
  {"OneCauseOneWarning", "PRINT (a + b) / 2.", "\n", {"1:1 keyword-case 'print'"}},
  {"KnockOnsEndWithTheStatement", "PRINT x; print y.", "\n", {"1:1 keyword-case", "1:16 unset 'y'"}},
  {"KeywordsInUpperCase", "PRINT = 5; Input = 1; print PRINT.", "\n",
   {"1:1 keyword-case 'print'", "1:12 keyword-case 'input'"}},
  {"PlainStatementsHaveNone", "'sum'\r\ninput a; input b;\r\nc = (a + b) * 2;\r\nprint c - 1.\r\n", "3\n4\n", {}});

// ---- operands and groups ----
CASES(Expressions,
  {"MissingOperandsCountAsZero", "a = ; b = 2; print - 5; print 3 * .", "\n",
   {"1:5 missing-operand ';'", "1:20 missing-operand '-'", "1:35 missing-operand '.'"}},
  {"TextEndsForAnOperand", "print 1 +", "\n", {"1:10 missing-operand ends"}},
  {"StrayClose", "a = 3 ) * 2.", "\n", {"1:7 stray-paren group last ended"}},
  {"RestGoesInsideTheGroup", "print 2 * (3 + 4) + 5.", "\n", {"1:11 group '+'"}},
  {"SubtractionGoesInside", "print 10 - (2 + 3) - 1.", "\n", {"1:12 group '-'"}},
  {"SingleOperandGroup", "print 1 + 2 * (3) + 4.", "\n", {"1:15 group '*'"}},
  {"GroupInsideAGroup", "print (2 * (3) + 4) * 5.", "\n", {"1:12 group '+'"}},
  {"OutOfTheGroupAroundIt", "print (2 * (3 + 4)) + 5; print (1 - (2)) + 3.", "\n",
   {"1:12 group '*'", "1:37 group '-'"}},
  {"EachGroupOnce", "print 2 * (3) + (4) - 5 + 6.", "\n", {"1:11 group '+'"}},
  {"GroupsThatReadAsTheyLook",
   "print (1 + 2) * 3; print 2 * (3 + 4); print (2 + 3) * (4 + 1); print ((1 + 2));"
   " print 5 - (1); print 1 + (2) - 3; print 2 - (3) * 4; print 2 * (3) * 4.", "\n", {}},
  {"NumbersPast32767", "a = 70000; b = 40000; c = 32767.", "\n",
   {"1:5 big-number 4464", "1:16 big-number -25536"}},
  {"LongNumberAcrossACarriageReturn", "x = 12\r345678901.", "\n", {"1:5 big-number 7221"}},
  // Each divisor that is the number 0, however it is written after the '/'.
  {"DivisorsThatAreTheNumberZero",
   "a = 1 / 65536; b = 1 / 00; c = 1 /  0; d = 1 /\r\n0; e = 1 / 10; f = 1 / (0); g = 1 / a.",
   "\n",
   {"1:9 big-number 65536", "1:7 note divisor", "1:7 divide-by-zero", "C 1:22 divide-by-zero",
    "C 1:34 divide-by-zero", "C 1:46 divide-by-zero"}});

// ---- where the program ends, and what comes after ----
CASES(Ends,
  {"TextAfterThePeriod", "print 1. print 2.", "\n", {"1:10 unread-text line 1, column 8"}},
  {"StatementFurtherOn", "print 1. 5 'note' print 2.", "\n", {"1:19 unread-text column 8"}},
  {"OnlyACommentAfter", "print 1. 'done'\r\n", "\n", {}},
  {"DollarEndsTheProgram", "print 1$ print 2.", "\n", {"1:8 dollar '.'", "1:10 unread-text"}},
  {"DollarAtTheEndIsQuiet", "print 1$\r\n", "\n", {}},
  {"DollarPassedOver", "a $ 5; print 7.", "\n", {"1:3 dollar passed over"}},
  {"DollarInACommentEndsIt", "a = 1; 'abc $ print a.", "\n", {"1:13 dollar stands in a comment"}},
  {"DollarInACommentOpensAnother", "x = 5; 'price in $' print x.", "\n", {"1:18 dollar stands in a comment"}},
  {"CtrlZBeforeTheEnd", "print 1\x1a; print 2.", "\n", {"1:9 ctrl-z"}},
  {"CtrlZAtTheEndIsQuiet", "print 1.\x1a", "\n", {}},
  {"CommentNeverClosed", "print 1; 'no closing\r\nprint 2.", "\n", {"1:10 unclosed-comment"}},
  {"CommentClosedByCtrlZ", "print 1; ' \x1a\r\n", "\n", {"1:10 unclosed-comment", "1:13 ctrl-z"}},
  {"CtrlZWhereAnOperandBelongs", "print 1 +\x1a.", "\n", {"1:11 ctrl-z", "1:10 missing-operand"}},
  // The Ctrl-Z's warning, seen only where the text after may be read, leaves
  // the place to the warning before it.
  {"CtrlZTakesNoPlace", "print 2 *\xc3\xae\x1a x.", "\n",
   {"1:10 unknown-char", "1:11 missing-operand", "1:12 ctrl-z"}});

// ---- numbers with a fraction, variables with no value ----
CASES(Learners,
  {"FractionInAProduct", "r = 2; print r * 3.14.", "\n", {"1:19 fraction no fractions"}},
  {"FractionFirst", "x = 2.5 * 4.", "\n", {"1:6 fraction use whole numbers"}},
  {"FractionThenMore", "x = 1.5; print x.", "\n", {"1:6 fraction"}},
  {"PeriodThenANumberApart", "print 1. 5", "\n", {}},
  {"PeriodAfterAName", "x = 3; print x.5", "\n", {}},
  {"ReadBeforeGiven", "b = a + c.", "\n",
   {"1:5 unset 'a' has no value yet", "1:9 unset 'c' has no value yet"}},
  {"MisspeltByCase", "total = 5; print Total.", "\n", {"1:18 unset did you mean 'total'?"}},
  {"MisspeltByALetter", "count = 5; print coutn + cont.", "\n",
   {"1:18 unset 'coutn'", "1:26 unset did you mean 'count'?"}},
  {"OncePerVariable", "print x + x; print x.", "\n", {"1:7 unset 'x'"}},
  {"InputGivesAValue", "input n; print n + 1.", "4\n", {}},
  {"InputOfAnUnnamedIndexGivesIt", "input 5; print a.", "9\n", {"1:7 input-name"}},
  {"SelfAssignmentReadsFirst", "n = n + 1.", "\n", {"1:5 unset 'n'"}},
  {"ApostropheInAWord", "'don't forget' print 1.", "\n", {"1:5 apostrophe 't'"}},
  {"ApostropheInAWordMidway", "x = 5 'it's' + 1; print x.", "\n", {"1:10 apostrophe 's'"}},
  {"ApostropheOnALineOfItsOwn", "a = 1;\r\n'Tom's total'\r\nprint a.", "\n", {"2:5 apostrophe"}},
  {"ApostropheBeforeAKeyword", "'isn'tprint 5.", "\n", {"1:5 apostrophe 'tprint'"}},
  {"CommentsSideBySide", "'a''b' print 1.", "\n", {}},
  {"CommentThenASpace", "'don' t = 1.", "\n", {}});

// ---- what only a run sees ----
CASES(Running,
  {"ResultsThatWrap", "x = 200 * 200; y = 32767 + 1; z = 0 - 32768 - 1.", "\n",
   {"1:9 wrap 40000", "1:26 wrap 32768", "1:39 big-number", "1:37 wrap 32768", "1:45 wrap -32769"}},
  {"NoSecondWarningAtAPlace", "print - 32768.", "\n",
   {"1:7 missing-operand '-'", "1:9 big-number -32768"}},
  {"TypedLineNotANumber", "a = 3; input a; print a.", "x\n", {"1:8 not-a-number 'a' keeps its value, 3"}},
  {"InputHasEnded", "a = 3; input a; print a.", "", {"1:8 not-a-number ended"}},
  {"TypedPast16Bits", "input a; input b; input c; print a.", "99999\n-32769\n-32768\n",
   {"1:1 input-wrap 99999, is past -32768 to 32767; 'a' gets its low 16 bits, -31073",
    "1:10 input-wrap -32769"}},
  {"DivideErrorsPlace", "a = 1;\r\nprint a / 0; print 2.", "\n",
   {"2:9 note divisor", "2:9 divide-by-zero 'Divide error'"}},
  {"DivideByAVariable", "print 4 / b; c_d.", "\n",
   {"1:11 unset 'b'", "1:9 note divisor", "C 1:15 unknown-char", "C 1:16 unset 'd'"}},
  {"MinusMinByMinusOne", "a = 0 - 32767 - 1; b = a / (0 - 1).", "\n", {"1:26 note -32768 / -1"}});
// ---- correct programs as learners write them: not one warning ----
CASES(Silent,
  {"Average", "'average of three'\r\ninput a; input b; input c;\r\nsum = a + b + c;\r\nprint sum / 3.\r\n", "4\n5\n6\n", {}},
  {"MinutesToHours", "'minutes to hours and minutes'\ninput mins;\nh = mins / 60;\nm = mins - h * 60;\nprint h; print m.\n", "135\n", {}},
  {"CelsiusToFahrenheit", "input c;\nf = c * 9 / 5 + 32;\nprint f.\n", "100\n", {}},
  {"CommentOverLines", "'this program\nadds two numbers\nand prints the sum'\ninput a; input b;\nprint a + b. 'done'\n", "2\n3\n", {}},
  {"CommentOverLinesCrLf", "'first line\r\nsecond line'\r\nx = 7;\r\nprint x * x.\r\n", "\n", {}},
  {"ExpressionOverLines", "total = 1 +\n  2 +\n  3;\nprint total\n  * 2.\n", "\n", {}},
  {"GroupsAsTheyLook", "a = 3; b = 4;\nprint (a + b) * 2;\nprint 2 * (a + b);\nprint (a + b) * (a - b);\nprint ((a)).\n", "\n", {}},
  {"AreaAndPerimeter", "'area and perimeter'\ninput w; input h;\narea = w * h;\nper = 2 * (w + h);\nprint area; print per.\n", "3\n4\n", {}},
  {"Swap", "input x; input y;\nt = x; x = y; y = t;\nprint x; print y.\n", "1\n2\n", {}},
  {"Counting", "n = 0;\nn = n + 1;\nn = n + 1;\nprint n.\n", "\n", {}},
  {"NegativeResult", "a = 3; b = 10; print a - b.", "\n", {}},
  {"NoPeriodAtTheEnd", "a = 5;\nprint a\n", "\n", {}},
  {"TrailingSemicolon", "a = 1;\nprint a;\n", "\n", {}},
  {"LargestValues", "big = 32767; small = 0 - 32767 - 1; print big; print small.", "\n", {}},
  {"GroupsInVariables", "t = 3 + 4; print 2 * t + 5; u = (2 + 3); print 10 - u - 1.", "\n", {}},
  {"ByteOrderMarkFirst", "\xef\xbb\xbfprint 6 * 7.\r\n", "\n", {}});
// clang-format on

// ---- across the edges of the 64 KiB blocks the source is read in ----

std::vector<std::string> placesOf(const std::string& err) {
  // Unlike warningPlaces, this keeps each kind, those that only a run or only a check gives among
  // them, in the order they were written.
  std::vector<std::string> places;
  for (const Found& f : warningsIn(err)) places.push_back(f.place + " " + f.kind);
  return places;
}

// The place of each wrap, however the bytes run from the operator before:
// line ends, a CR alone, which takes no column, a tab in a comment, many
// lines.
TEST(Blocks, WrapsAfterGapsOfEveryKind) {
  std::string lines;
  for (int k = 0; k < 9; ++k) lines += "x = 1;\r\n";
  struct Gap {
    std::string source;
    std::vector<std::string> places;
  };
  // In the first source the second line has three blanks, a CR without width and one blank, so b
  // is at column 5 and its '*' at 13. In the second, the tab at column 12 moves on to column 17,
  // the next stop of eight, which puts the second '*' at 23 rather than 19. Each product passes
  // 32767, the last as 182 * 182 = 33124.
  const Gap cases[] = {
      {"a = 200 * 200;" + std::string(20, ' ') + "\r\n   \r b = 200 * 200.",
       {"1:9 wrap", "2:13 wrap"}},
      {"a = 300 * '\t' 300 * 300.", {"1:9 wrap", "1:23 wrap"}},
      {"a = 200 * 200;\r\n" + lines + "y = 182 * 182.", {"1:9 wrap", "11:9 wrap"}},
  };
  for (const Gap& c : cases) {
    // Only -W is run here, because a wrap is seen by a run and not by a check.
    Outcome warned = runSource(c.source, "\n", {"-W"});
    EXPECT_EQ(placesOf(warned.err), c.places) << c.source;
  }
}

// After pad blanks, the tail's warnings stand at pad plus their own columns:
// the big number, a run of two commas, the group and the comment never closed.
TEST(Blocks, WarningsAcrossBlockEdges) {
  const std::string tail = "a = 70000;,, b = 2 * (1) + 3; 'open";
  // The tail is 35 bytes long. With the smallest pad, 65496, it ends just short of the 65536 edge;
  // with the largest, 65538, it begins past it. The pads between move the edge through the tail
  // one byte at a time, so each number, run of commas, group and quote is cut at each place it can
  // be.
  for (std::size_t pad = 65536 - 40; pad <= 65536 + 2; ++pad) {
    // Blanks take one column each and columns count from 1, so with a pad of 65496 the number at
    // column 5 of the tail is expected at 1:65501.
    auto at = [&](std::size_t column, const char* kind) {
      return "1:" + std::to_string(pad + column) + " " + kind;
    };
    // The second comma has no entry, as a run of them gives one warning. The group is named by the
    // column of its '(' and the open comment by that of its apostrophe.
    std::vector<std::string> expected = {at(5, "big-number"), at(11, "unknown-char"),
                                         at(22, "group"), at(31, "unclosed-comment")};
    std::string source = std::string(pad, ' ') + tail;
    Outcome warned = runSource(source, "\n", {"-W"});
    // The values show how the warned text was read: 70000 - 65536 = 4464, and what follows the
    // group is done inside it, so b is 2 * (1 + 3) = 8, not 5. ASSERT ends the test at the first
    // pad that fails, since its neighbours would mostly repeat the same failure.
    ASSERT_EQ(warned.out, native("a[0] = 4464\nb[1] = 8\nSTOP\n\n\n")) << "after " << pad;
    ASSERT_EQ(placesOf(warned.err), expected) << "after " << pad;
    Outcome checked = runSource(source, "", {"--check"});
    // The same list serves for the check, because none of these four kinds belongs to a run alone
    // or to a check alone.
    ASSERT_EQ(placesOf(checked.err), expected) << "after " << pad;
  }
}

TEST(Blocks, CommentOverManyBlocks) {
  std::string source = "a = 1;\r\n  '" + std::string(200000, 'x') + "\r\nprint a.";
  Outcome warned = runSource(source, "\n", {"-W"});
  EXPECT_EQ(warned.out, native("a[0] = 1\nSTOP\n\n\n"));
  EXPECT_EQ(placesOf(warned.err), std::vector<std::string>{"2:3 unclosed-comment"});
}

// ---- a source on a pipe is read no further than the run reads it ----

constexpr const char* kWinePipes = "wine does not read a pipe named by its path as Windows would";

// Runs the program on a source that comes through a pipe, by bash's <( ) substitution, while
// standard input stays free for what is typed. The text is printf's format inside single quotes:
// backslash escapes are turned into bytes, and it must hold no apostrophe and no stray '%'.
Outcome runFromPipe(const std::string& printf_text, const std::string& option) {
  Launch how;
  how.program = "/bin/bash";
  // With exec the program takes the shell's place, so the status that comes back is the program's
  // own.
  how.args = {"-c", "exec " + shellCommand() + " " + option + " <(printf '" + printf_text + "')"};
  how.input = "\n\n";
  return launch(how);
}

// The kinds of the warnings, whatever the path is called.
std::vector<std::string> kindsIn(const std::string& err) {
  // warningsIn would find nothing here, as it wants lines that begin with "program.t16:" and a
  // pipe has a path of another form. This goes from one ": warning: " to the next and takes the
  // name between " [-W" and the ']' after it.
  std::vector<std::string> kinds;
  for (std::size_t at = err.find(": warning: "); at != std::string::npos;
       at = err.find(": warning: ", at + 1)) {
    std::size_t name = err.find(" [-W", at) + 4;
    kinds.push_back(err.substr(name, err.find(']', name) - name));
  }
  return kinds;
}

// A run with -W may look for text after the program in a file, but on a pipe it reports only what
// the run reads anyway. A check runs nothing and reads the pipe to its end, so there it must find
// the same as in the file.
TEST(Pipes, TheTextAfterTheProgramIsLookedAtOnlyWhereItMayBe) {
  if (windowsTarget()) GTEST_SKIP() << kWinePipes;
  struct {
    const char* source;  // as printf writes it
    // The kinds expected with -W for the two ways of giving the source; from_file also holds for
    // --check on the pipe. An empty list means that the warning has to be missing, not that it
    // does not matter.
    std::vector<std::string> from_file, from_pipe;
  } cases[] = {
      {"print 1. 5 print 2.", {"unread-text"}, {}},
      {"print 1. print 2.", {"unread-text"}, {"unread-text"}},  // the symbol after is read
      {"print 1\\032; print 2.", {"ctrl-z"}, {}},
  };
  for (const auto& c : cases) {
    std::string text = c.source;
    // printf turns the octal escape into a byte, but runSource is given the text as it stands, so
    // the byte is put in here: octal 032 is 3 * 8 + 2 = 26, or 0x1a. The loop ends because the new
    // byte holds no backslash to find again.
    for (std::size_t at; (at = text.find("\\032")) != std::string::npos;)
      text.replace(at, 4, "\x1a");
    Outcome file = runSource(text, "\n\n", {"-W"});
    EXPECT_EQ(kindsIn(file.err), c.from_file) << c.source;
    Outcome pipe = runFromPipe(c.source, "-W");
    // Where the two runs differ in their warnings, their output must still be the same.
    EXPECT_EQ(pipe.out, file.out) << c.source;
    EXPECT_EQ(pipe.status, 0) << c.source;
    EXPECT_EQ(kindsIn(pipe.err), c.from_pipe) << c.source;
    Outcome checked = runFromPipe(c.source, "--check");
    EXPECT_EQ(kindsIn(checked.err), c.from_file) << c.source;
    // Warnings leave the status of a run at 0 but make that of a check 5.
    EXPECT_EQ(checked.status, 5) << c.source;
  }
}

// ---- standard output and standard error on one stream ----

// Written to one pipe or one file, a warning never stands inside an output
// line: it waits for the line's end, for the read that the prompt asks for,
// or for the end of the run, early or not. The output's bytes are the same.
TEST(SharedStream, AWarningWaitsForTheEndOfTheOutputLine) {
  // Runs each program with its streams apart, then with both on one pipe and both in one file, and
  // holds the mixed text against the expected one and against the separate streams.
  if (windowsTarget()) GTEST_SKIP() << "wine's streams are not the system's own";
  // Shared by two cases whose programs begin alike, so that the group stands at column 11 in both.
  // P takes the place of the temporary file's path.
  const std::string group =
      "P:1:11: warning: the '+' after this group is done inside it, before the '*' in front of "
      "it; to do it after, put the group in a variable first [-Wgroup]\n";
  const struct {
    const char* name;
    // out is the whole shared stream in order, warnings and output together. In "before the read"
    // the warning follows the prompt on its line, as the read is what lets it out; in "at the end"
    // the input is empty, and both warnings come after STOP.
    std::string source, input, out;
    int status;
  } cases[] = {
      {"after the line", "print 2 * (3 + 4) + 5.", "\n\n", "PRINT 24\n" + group + "STOP\n\n\n", 0},
      {"before the read", "input 5; print a.", "7\n\n",
       "INPUT [0] : P:1:7: warning: '5' is not a name; this input reads into the nameless variable "
       "that the output shows as '[0]' [-Winput-name]\nPRINT 7\nSTOP\n\n\n",
       0},
      {"at the end", "input a b.", "",
       "INPUT a[0] : STOP\n\n\nP:1:1: warning: standard input has ended; 'a' keeps its value, 0 "
       "[-Wnot-a-number]\nP:1:9: warning: the program ends at 'b', as no ';' stands before it; "
       "expected ';' after 'a' at line 1, column 7 [-Wearly-end]\n",
       0},
      {"after a divide error", "print 2 * (3 + 4) + 5 / 0.", "",
       "PRINT Divide error\r\n" + group + "P:1:23: note: the divisor of this '/' is 0\n", 3},
      {"after a limit", "print 1 + _abcdefgh.", "",
       "PRINT P:1:12: error: name too long: abcdefgh (at most 7 characters)\nP:1:11: warning: '_' "
       "is not a character of the language; it repeats '+'; a name holds letters and digits only "
       "[-Wunknown-char]\n",
       4},
  };
  // One file in this folder serves all the cases; the '>' of the shell empties it before each use.
  std::string folder = tempDir();
  for (const auto& c : cases) {
    std::string path = writeTemp(c.source);
    Launch apart;
    apart.args = {"-W", path};
    apart.input = c.input;
    // The separate streams are kept for the last comparison, where two.err tells which lines to
    // take out and two.out what must then remain.
    Outcome two = launch(apart);
    EXPECT_EQ(two.out, runSource(c.source, c.input).out) << c.name;
    // The first form sends both streams to the pipe that launch reads. The second sends them to
    // the file, and the order matters there: with 2>&1 in front, standard error would go to the
    // pipe and only standard output to the file.
    for (const char* to : {"2>&1", ">\"$0\" 2>&1"}) {
      std::string file = folder + "/shared.txt";
      Launch how;
      how.program = "/bin/bash";
      // The argument after the -c text becomes $0, which is how the file's name reaches the second
      // redirection without further quoting. The first form is handed it as well and does not use
      // it.
      how.args = {"-c", "exec " + shellCommand() + " -W '" + path + "' " + to, file};
      how.input = c.input;
      Outcome o = launch(how);
      // The first character of the redirection tells the forms apart: '2' for the pipe, '>' for
      // the file.
      std::string both = to[0] == '2' ? o.out : readFile(file);
      for (std::size_t at; (at = both.find(path)) != std::string::npos;)
        both.replace(at, path.size(), "P");
      EXPECT_EQ(both, c.out) << c.name << ", " << to;
      EXPECT_EQ(o.status, c.status) << c.name << ", " << to;
      // Taken afresh and not from both, since the lines of two.err still carry the real path,
      // while both has P in its place.
      std::string out = to[0] == '2' ? o.out : readFile(file);
      // Takes each line of the separate standard error, line end included, out of the mixed text
      // once. A line is found only if it stands there in one piece, and what is left must be the
      // bytes of standard output in their order. The steps count on a line end after the last line
      // of two.err.
      for (std::size_t at = 0, end; at < two.err.size(); at = end) {
        end = two.err.find('\n', at) + 1;
        out.erase(out.find(two.err.substr(at, end - at)), end - at);
      }
      EXPECT_EQ(out, two.out) << c.name << ", " << to << ": the output's bytes";
    }
  }
}

}  // namespace
