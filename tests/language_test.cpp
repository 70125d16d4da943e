// SPDX-License-Identifier: MIT
// The language, case by case: a program, what is typed, and what the
// console shows. Every run ends with "STOP", two empty lines and the pause.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "in_process.h"
#include "process.h"
#include "warning_lines.h"

using namespace std::literals;

namespace {

// What standard input does after the typed input: end, or stay open, where
// the run must either end by itself or still be waiting.
enum After { kEnds, kHeldOpen, kWaits };

// One program with what it must show. The same entry serves the single test of its name and the
// tests that go through all cases, so what is expected here must hold for a plain run, for one
// with -W or a trace, and for a run inside this process.
struct Case {
  const char* name;
  // A view, not a copy: the text must live as long as the tests do, as literals and the constants
  // of this file do. Literals are written with sv because a plain one would be cut at its first
  // NUL byte, and the case that begins with \0 would become an empty source.
  std::string_view source;
  std::string_view input;
  // Everything written up to the end, an early one too. For "print 1 / 0" that is "PRINT " alone,
  // as the word is out before the expression is worked out, while a failing assignment such as "b
  // = a / c" leaves nothing of its own line.
  std::string_view out;
  std::string_view err = ""sv;
  // 0 for a run that reaches its end, 3 after a divide error, 4 where a limit such as the length
  // of a name ends it. The Check test chooses its comparisons by these numbers.
  int status = 0;
  After after = kEnds;
};

std::vector<Case>& allCases() {
  // Inside a function so that it exists by the time the first CASES group adds to it, which
  // happens while the globals of this file are being initialised. It is complete before any test
  // runs.
  static std::vector<Case> cases;
  return cases;
}

// Found by GoogleTest when it reports a parameter. Without it a failure would show the case as raw
// bytes instead of its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Language : public testing::TestWithParam<Case> {};

// With TINY16_CORPUS set, each case is also written there as a seed for the
// fuzzer: one byte for the length of the input, one for the source's pieces
// (0, whole blocks), one for those of the input and how the source stands
// (0, whole blocks from a pipe), the source, the input.
void addToCorpus(const Case& c) {
  const char* dir = std::getenv("TINY16_CORPUS");
  // The length of the input has to fit the one byte written first, so 255 is the most a seed can
  // carry. A longer case is left out of the corpus but still tested.
  if (dir == nullptr || c.input.size() > 255) return;
  std::ofstream f(std::string(dir) + "/" + c.name, std::ios::binary);
  // For the source "print 1." and the input "\n" the seed is the bytes 1, 0, 0, then the eight of
  // the source and the one of the input. The length is what tells a reader of the seed where the
  // source stops, as nothing stands between the two.
  f.put(static_cast<char>(c.input.size()));
  f.put('\0');
  f.put('\0');
  f << c.source << c.input;
}

TEST_P(Language, Runs) {
  const Case& c = GetParam();
  addToCorpus(c);
  if (c.after == kEnds) {
    Outcome o = runSource(c.source, c.input);
    // A crash stops the test here with its signal and status, before the comparisons below would
    // bury it under differences in the output.
    ASSERT_FALSE(crashed(o)) << "signal " << o.signal << ", status " << o.status;
    EXPECT_EQ(o.out, native(c.out));
    EXPECT_EQ(o.err, native(c.err));
    EXPECT_EQ(o.status, c.status);
    return;
  }
  // From here on the end of input never comes to the help of the run: standard input stays open
  // after the typed text, so only what was typed can let the closing pause finish.
  Launch how;
  how.args = {writeTemp(c.source)};
  how.input = c.input;
  how.keep_stdin_open = true;
  // A waiting case is meant to use up its time, so it gets a single second, and each such case
  // costs that much. The others should end long before their 20 seconds, which are there only to
  // stop a run that hangs.
  how.seconds = c.after == kWaits ? 1 : 20;
  Outcome o = launch(how);
  // Running out of time is the expected result for kWaits and a failure for kHeldOpen. The output
  // is compared either way, so a waiting run must have shown all its text before the pause.
  EXPECT_EQ(o.timed_out, c.after == kWaits) << (c.after == kWaits ? "no wait" : "no end");
  EXPECT_EQ(o.out, native(c.out));
  EXPECT_EQ(o.err, native(c.err));
  // A waiting run was stopped from outside, so it has no exit status of its own to compare.
  if (c.after == kHeldOpen) {
    EXPECT_EQ(o.status, c.status);
  }
}

// Every case once more, one after another inside one process, forwards and
// then backwards: whatever ran before, a run starts as a fresh process does.
TEST(BackToBack, EveryCaseAsInAFreshProcess) {
  std::vector<const Case*> order;
  // Only cases whose input ends after the typed text fit here, because runHere gives standard
  // input whole, as a file that cannot be held open.
  for (const Case& c : allCases())
    if (c.after == kEnds) order.push_back(&c);
  order.insert(order.end(), order.rbegin(), order.rend());
  for (const Case* c : order) {
    Ran r = runHere(c->source, c->input);
    // These checks do not stop the loop, so one run shows every case that fails. The name is added
    // because all of them belong to a single test.
    EXPECT_EQ(r.out, c->out) << c->name;
    EXPECT_EQ(r.err, c->err) << c->name;
    EXPECT_EQ(r.status, c->status) << c->name;
  }
}

// The language has no branches and no loops, so what a run reads does not
// depend on any value: read through without running, every case meets the
// places the run meets and warns at them alike, up to a divide error, and a
// limit ends both the same way. With -W the run itself is the same.
TEST(Check, ReadsWhatTheRunReads) {
  for (const Case& c : allCases()) {
    if (c.after != kEnds) continue;
    Outcome run = runSource(c.source, c.input, {"-W"});
    // The check is given no input even where the run reads some. That must make no difference,
    // since it reads nothing from the console and the places it meets do not depend on values.
    Outcome check = runSource(c.source, "", {"--check"});
    EXPECT_EQ(run.out, native(c.out)) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(check.out, "") << c.name;
    std::vector<std::string> ran = warningPlaces(run.err, false);
    std::vector<std::string> read = warningPlaces(check.err, false);
    // A divide error ended the run, but the check read on and may have warned about later places.
    // Only its first ran.size() places can be compared. The assertion before the resize matters:
    // with fewer places than the run, resize would fill up with empty ones.
    if (run.status == 3) {
      ASSERT_LE(ran.size(), read.size()) << c.name;
      read.resize(ran.size());
    } else {
      // The status is 4 if a limit ended both, otherwise 0 without warnings and 5 with at least
      // one. After a divide error this is not asked, as the check does not end there.
      EXPECT_EQ(check.status, run.status == 4 ? 4 : read.empty() ? 0 : 5) << c.name;
    }
    // Order counts as well as content: both lists must name the same places in the same sequence.
    EXPECT_EQ(read, ran) << c.name;
    if (run.status == 4) {
      // The message about the limit is the last one, and warnings before it may begin with the
      // same file name. Searching from the back therefore leaves them out, and the text from there
      // to the end must agree.
      EXPECT_EQ(check.err.substr(check.err.rfind("program.t16:")),
                run.err.substr(run.err.rfind("program.t16:")))
          << c.name;
    }
  }
}

// The lines of standard error that begin with start, and the others.
std::pair<std::string, std::string> splitLines(const std::string& err, char start) {
  std::string with, without;
  // Goes line by line, keeping each line feed with its line, so that both parts can be compared
  // byte for byte. A last line without a line feed is taken up to the end of the text. Empty text
  // gives two empty parts.
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    (err[at] == start ? with : without) += err.substr(at, end - at);
    at = end;
  }
  return {with, without};
}

// A trace, in either form and with warnings too, changes nothing of a run:
// its output, its other messages and its status; with -W, the trace is the
// same, the warnings standing among its lines.
TEST(Trace, LeavesEveryRunAsItIs) {
  for (const Case& c : allCases()) {
    if (c.after != kEnds) continue;
    Outcome json = runSource(c.source, c.input, {"--trace=json"});
    Outcome text = runSource(c.source, c.input, {"--trace"});
    // The warnings of this run are events on lines of their own, so taking them out again must
    // give back the trace of the run without -W.
    Outcome warned = runSource(c.source, c.input, {"-W", "--trace=json"});
    for (const Outcome* o : {&json, &text, &warned}) {
      EXPECT_EQ(o->out, native(c.out)) << c.name;
      EXPECT_EQ(o->status, c.status) << c.name;
    }
    auto [events, others] = splitLines(json.err, '{');
    EXPECT_EQ(others, "") << c.name;  // the messages are events of the trace
    // The end event has to be the very last thing written, early ends included: from its start to
    // the end of the text nothing else may stand. For a divide error the line is
    // {"event":"end","status":3}.
    EXPECT_EQ(events.substr(events.rfind("{\"event\":\"end\"")),
              native("{\"event\":\"end\",\"status\":" + std::to_string(c.status) + "}\n"))
        << c.name;
    // In the text form the lines of the trace begin with '+' and messages stay as they are. What
    // remains without those lines must be exactly the standard error of a plain run.
    EXPECT_EQ(splitLines(text.err, '+').second, native(c.err)) << c.name;
    std::string warned_events;
    // Here the lines are sorted by a longer beginning than the single character splitLines looks
    // at, since in this form every event begins with a brace. The loop sets end before the step
    // uses it to move on.
    for (std::size_t at = 0, end; at < warned.err.size(); at = end) {
      end = warned.err.find('\n', at);
      end = end == std::string::npos ? warned.err.size() : end + 1;
      std::string_view line(warned.err.data() + at, end - at);
      if (!line.starts_with("{\"event\":\"warning\"")) warned_events += line;
    }
    EXPECT_EQ(warned_events, events) << c.name;
  }
}

// The first program leaves 5 in three places: as the value of abc, at index 0 and as the value of
// the last group. In the second, x must get index 0 again and "print )" must show 0. Within one
// run the group value does carry over, so a 5 here would mean that it survived the reset between
// runs.
TEST(BackToBack, NoGroupValueOrNameIsLeftFromTheRunBefore) {
  Ran first = runHere("abc = (5).", "");
  EXPECT_EQ(first.out, "abc[0] = 5\nSTOP\n\n\n");
  Ran next = runHere("x = 1; print ).", "");
  EXPECT_EQ(next.out, "x[0] = 1\nPRINT 0\nSTOP\n\n\n");
}

// GoogleTest puts this into the name of the test, so a case name may hold only letters and digits
// and must be unique within its group. addToCorpus uses it as a file name too.
std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// Each use makes an array, adds its cases to allCases and instantiates Language with them. The
// added cases come from the initialiser of a bool, where the comma operator runs the insertion and
// then yields true; nothing reads the bool. The cases are taken as variable arguments because the
// commas between their braces would otherwise split them. Strings a group refers to must be
// defined above it, as globals of one file are initialised in order and a view of a later string
// would be taken too early.
#define CASES(group, ...)                                                                    \
  const Case k##group[] = {__VA_ARGS__};                                                     \
  [[maybe_unused]] const bool k##group##Listed =                                             \
      (allCases().insert(allCases().end(), std::begin(k##group), std::end(k##group)), true); \
  INSTANTIATE_TEST_SUITE_P(group, Language, testing::ValuesIn(k##group), caseName)

// Long sources: a line longer than a read block (its tab delivers "print"
// once more, where the expression then finds no operand), more lines than a
// block holds, and a name that runs across the edge of a block.
const std::string kLongLine = "print" + std::string(70000, ' ') + "\tabcdefgh.";
const std::string kManyLines = [] {
  std::string lines;
  for (int i = 0; i < 70000; ++i) lines += "\r\n";
  return lines + "abcdefgh.";
}();
// The name begins at byte 65533, counted from 0, so "abc" are the last three bytes of the first 64
// KiB and "defgh" open the next. Its column, counted from 1, is 65534.
const std::string kAcrossTheEdge = std::string(65533, ' ') + "abcdefgh.";
// A comment whose last character is cut by the edge of the first 64 KiB.
std::string edgeCut(std::size_t before, std::string_view bytes) {
  // The opening quote is byte 0, so the given bytes start at before + 1. The name after the
  // comment is too long on purpose: its error message reports the column, which shows how the
  // bytes at the edge were counted.
  return "'" + std::string(before, 'x') + std::string(bytes) + "' abcdefgh.";
}
// The two bytes of the character fall on 65535 and 65536, one on each side of the edge. Quote,
// 65534 letters, one column for the character, quote and blank put the name at column 65539.
const std::string kCharacterAcrossTheEdge = edgeCut(65534, "\xc3\xa9");
const std::string kFourBytesAcrossTheEdge = edgeCut(65533, "\xf0\x9f\x98\x80");
// The first two bytes of a three-byte character whose third never comes, split by the edge. They
// form no character, so each takes a column and the name moves one further than after a whole
// character, to 65540.
const std::string kCutCharacterAtTheEdge = edgeCut(65534, "\xe2\x82");

// clang-format off
// ---- scanning ----
CASES(Scanning,
  {"BlanksCommentsAndLineEnds", "'first'\r\n  print 1 'then'\r\n  .\r\n"sv, "\n", "PRINT 1\nSTOP\n\n\n"},
  {"LfLineEnds", "a = 1;\nprint a\n.\n"sv, "\n", "a[0] = 1\nPRINT 1\nSTOP\n\n\n"},
  {"EmptySource", ""sv, "\n", "STOP\n\n\n"},
  {"LeadingZerosShareAConstant", "x = 5; y = 007; input 7; print y."sv, "9\n",
   "x[0] = 5\ny[1] = 7\nINPUT y[1] : PRINT 9\nSTOP\n\n\n"},
  {"NumbersWrapAsTheyAreRead", "a = 40000; b = 65536; c = 32768; d = 65535."sv, "\n",
   "a[0] = -25536\nb[1] = 0\nc[2] = -32768\nd[3] = -1\nSTOP\n\n\n"},
  {"EqualModulo65536IsOneConstant", "a = 0; b = 65536; input 65536."sv, "4\n",
   "a[0] = 0\nb[1] = 0\nINPUT a[0] : STOP\n\n\n"},
  {"NumberThenName", "x = 2a."sv, "\n", "x[0] = 2\nSTOP\n\n\n"},
  {"DigitsInNames", "a2 = 5; print a2."sv, "\n", "a2[0] = 5\nPRINT 5\nSTOP\n\n\n"},
  {"SevenCharacterName", "abcdefg = 1."sv, "\n", "abcdefg[0] = 1\nSTOP\n\n\n"},
  {"OnlyLowerCaseKeywords", "Print = 1; PRINT = 2; print Print + PRINT."sv, "\n",
   "Print[0] = 1\nPRINT[1] = 2\nPRINT 3\nSTOP\n\n\n"},
  {"UnknownByteRepeatsTheSymbol", "a = 5 ! ; b = 2."sv, "\n", "a[0] = 5\nSTOP\n\n\n"},
  {"UnderscoreRepeatsTheName", "a_b = 3."sv, "\n", "a[0] = 0\nSTOP\n\n\n"},
  {"HighBytesAreUnknown", "a = 1 \xff\xfe; b = 2."sv, "\n", "a[0] = 1\nSTOP\n\n\n"},
  {"TabFirstRepeatsTheStartSymbol", "\tprint 3."sv, "\n", "[0] = 3\nSTOP\n\n\n"},
  {"NulFirstRepeatsTheStartSymbol", "\0print 3."sv, "\n", "[0] = 3\nSTOP\n\n\n"},
  {"DollarIsTheEnd", "print 1$; print 2."sv, "\n", "PRINT 1\nSTOP\n\n\n"},
  {"DollarEndsAComment", "'note $; print 2."sv, "\n", "STOP\n\n\n"},
  {"CommentRunsToTheEnd", "print 1; 'no closing\r\nprint 2."sv, "\n", "PRINT 1\nSTOP\n\n\n"},
  {"CommentsSpanLines", "'one\r\ntwo'print 2."sv, "\n", "PRINT 2\nSTOP\n\n\n"},
  {"LoneCrIsInvisible", "a = 1\r2; pri\rnt a\r."sv, "\n", "a[0] = 12\nPRINT 12\nSTOP\n\n\n"},
  {"LineEndEndsANumber", "a = 1\n2."sv, "\n", "a[0] = 1\nSTOP\n\n\n"},
  {"CtrlZEndsTheText", "print 1\x1a; print 2."sv, "\n", "PRINT 1\nSTOP\n\n\n"},
  {"CtrlZEndsACommentAndTheText", "print 1; 'a\x1a'; print 2."sv, "\n", "PRINT 1\nSTOP\n\n\n"},
  {"CtrlZEndsAName", "abc\x1a = 1."sv, "\n", "abc[0] = 0\nSTOP\n\n\n"},
  {"ByteOrderMarkAtTheStartIsPassedOver", "\xef\xbb\xbfprint 3."sv, "\n", "PRINT 3\nSTOP\n\n\n"},
  {"ByteOrderMarkElsewhereIsUnknown", "print 3;\xef\xbb\xbf print 4."sv, "\n",
   "PRINT 3\nPRINT 4\nSTOP\n\n\n"},
  {"DollarPassedOverAfterAName", "a $ 5; print 7."sv, "\n", "a[0] = 5\nPRINT 7\nSTOP\n\n\n"},
  {"DollarPassedOverAfterInput", "b = 1; input $; print b."sv, "9\n",
   "b[0] = 1\nINPUT b[0] : PRINT 9\nSTOP\n\n\n"},
  {"LongNumbersKeepTheLowSixteenBits",
   "a = 123456; b = 1234567; c = 12345678; d = 123456789; e = 99999999; f = 999999999;"
   " g = 1234567890; h = 12345678901; i = 1234567890123456."sv, "\n",
   "a[0] = -7616\nb[1] = -10617\nc[2] = 24910\nd[3] = -13035\ne[4] = -7937\nf[5] = -13825\n"
   "g[6] = 722\nh[7] = 7221\ni[8] = -17728\nSTOP\n\n\n"});

// ---- arithmetic ----
CASES(Arithmetic,
  {"DivisionTruncatesTowardZero", "a = 7 / 2; b = 0 - 7; c = b / 2."sv, "\n",
   "a[0] = 3\nb[1] = -7\nc[2] = -3\nSTOP\n\n\n"},
  {"MulWraps", "x = 200 * 200."sv, "\n", "x[0] = -25536\nSTOP\n\n\n"},
  {"AddWraps", "a = 32767 + 1."sv, "\n", "a[0] = -32768\nSTOP\n\n\n"},
  {"SubWraps", "a = 0 - 32768 - 1."sv, "\n", "a[0] = 32767\nSTOP\n\n\n"},
  {"LeftAssociative", "print 8 / 2 / 2; print 8 - 2 - 2."sv, "\n", "PRINT 2\nPRINT 4\nSTOP\n\n\n"},
  {"MulBindsTighter", "print 1 + 2 * 3 - 8 / 4."sv, "\n", "PRINT 5\nSTOP\n\n\n"},
  {"MissingOperandIsZero", "a = ; b = 2; print - 5; print 3 * ."sv, "\n",
   "a[0] = 0\nb[1] = 2\nPRINT -5\nPRINT 0\nSTOP\n\n\n"},
  {"DivideByZero", "print 1 / 0; print 2."sv, "\n", "PRINT ", "Divide error\r\n", 3},
  {"DivideByZeroVariable", "a = 1; b = a / c."sv, "\n", "a[0] = 1\n", "Divide error\r\n", 3},
  {"MinusMinDividedByMinusOne", "a = 0 - 32767 - 1; b = a / (0 - 1)."sv, "\n", "a[0] = -32768\n",
   "Divide error\r\n", 3},
  {"MinDividedByOne", "a = 0 - 32767 - 1; b = a / 1; c = a / 2."sv, "\n",
   "a[0] = -32768\nb[1] = -32768\nc[2] = -16384\nSTOP\n\n\n"});

// ---- statements ----
CASES(Statements,
  {"SymbolAfterANameIsNotExamined", "a + 5."sv, "\n", "a[0] = 5\nSTOP\n\n\n"},
  {"NoSemicolonEndsTheProgram", "a = 1 b = 2."sv, "\n", "a[0] = 1\nSTOP\n\n\n"},
  {"ProgramReadsOneSymbolMore", "print 1. print 2."sv, "\n", "PRINT 1\nSTOP\n\n\n"},
  {"EmptyStatement", "a = 1;; b = 2."sv, "\n", "a[0] = 1\nb[1] = 2\nSTOP\n\n\n"},
  {"LongerName", "Total = 10; print Total."sv, "\n", "Total[0] = 10\nPRINT 10\nSTOP\n\n\n"},
  {"IndicesByFirstAppearance", "b = 1; a = b + 1; b = a * 3; print a + b."sv, "\n",
   "b[0] = 1\na[1] = 2\nb[0] = 6\nPRINT 8\nSTOP\n\n\n"},
  {"UnassignedIsZero", "print q + 1."sv, "\n", "PRINT 1\nSTOP\n\n\n"},
  {"EndWithoutPeriod", "a = 1; print a"sv, "\n", "a[0] = 1\nPRINT 1\nSTOP\n\n\n"},
  {"OneSymbolIsReadAfterTheEnd", "print 1. abcdefgh"sv, "\n", "PRINT 1\n",
   "program.t16:1:10: error: name too long: abcdefgh (at most 7 characters)\n", 4},
  {"NothingIsReadAfterThatSymbol", "print 1. x abcdefgh"sv, "\n", "PRINT 1\nSTOP\n\n\n"});

// ---- input ----
CASES(Input,
  {"ReadsANumber", "input a; print a + 1."sv, "41\n", "INPUT a[0] : PRINT 42\nSTOP\n\n\n"},
  {"Negative", "input a; print a."sv, "-5\n", "INPUT a[0] : PRINT -5\nSTOP\n\n\n"},
  {"PlusSign", "input a; print a."sv, "+7\n", "INPUT a[0] : PRINT 7\nSTOP\n\n\n"},
  {"SkipsWhiteSpace", "input a; input b; print a * 10 + b."sv, " \t\r\n 3\n\n  4\n",
   "INPUT a[0] : INPUT b[1] : PRINT 34\nSTOP\n\n\n"},
  {"TwoNumbersOnALine", "input a; input b; print a - b."sv, "9 4\n",
   "INPUT a[0] : INPUT b[1] : PRINT 5\nSTOP\n\n\n"},
  {"LowSixteenBitsOfAnyNumber", "input a; input b; input c; print a; print b; print c."sv,
   "4294967297\n-65537\n123456789012345678901234567890\n",
   "INPUT a[0] : INPUT b[1] : INPUT c[2] : PRINT 1\nPRINT -1\nPRINT 2770\nSTOP\n\n\n"},
  {"NotANumberKeepsTheValue", "a = 3; input a; input a; print a."sv, "x\n",
   "a[0] = 3\nINPUT a[0] : INPUT a[0] : PRINT 3\nSTOP\n\n\n"},
  {"EndOfInputKeepsTheValue", "a = 3; input a; print a."sv, "",
   "a[0] = 3\nINPUT a[0] : PRINT 3\nSTOP\n\n\n"},
  {"SignWithoutDigitIsConsumed", "a = 1; b = 2; input a; input b; print a * 10 + b."sv, "-\n5\n",
   "a[0] = 1\nb[1] = 2\nINPUT a[0] : INPUT b[1] : PRINT 15\nSTOP\n\n\n"},
  {"NumberAsTheVariable", "input 5; print a."sv, "9\n", "INPUT [0] : PRINT 9\nSTOP\n\n\n"},
  {"NumberAsTheVariableThenItsName", "input 7; x = 2; input x; print x."sv, "5\n9\n",
   "INPUT [0] : x[0] = 2\nINPUT x[0] : PRINT 9\nSTOP\n\n\n"},
  {"NumberIndexNamedLater", "a = 1; input 5; b = 2; input 5; print b."sv, "4\n6\n",
   "a[0] = 1\nINPUT [1] : b[1] = 2\nINPUT b[1] : PRINT 6\nSTOP\n\n\n"},
  {"LastScannedIndexAsTheVariable", "b = 1; a = 7; input =; print a."sv, "8\n",
   "b[0] = 1\na[1] = 7\nINPUT a[1] : PRINT 8\nSTOP\n\n\n"},
  {"StopsAtTheFirstNonDigit", "input a; input b; print a; print b."sv, "12x\n",
   "INPUT a[0] : INPUT b[1] : PRINT 12\nPRINT 0\nSTOP\n\n\n"});

// ---- the closing pause: carriage returns, then one character more, or the end of input ----
CASES(Pause,
  {"CarriageReturnsThenOneMore", "print 1."sv, "\r\r\nx", "PRINT 1\nSTOP\n\n\n", "", 0, kHeldOpen},
  {"WaitsForTheOneMore", "print 1."sv, "\r\r\n", "PRINT 1\nSTOP\n\n\n", "", 0, kWaits},
  {"EndOfInput", "print 1."sv, "", "PRINT 1\nSTOP\n\n\n"},
  {"AfterInputOneEnterEnds", "input a; print a."sv, "5\n\n", "INPUT a[0] : PRINT 5\nSTOP\n\n\n",
   "", 0, kHeldOpen},
  {"AfterInputTheLineEndIsLeft", "input a; print a."sv, "5\n", "INPUT a[0] : PRINT 5\nSTOP\n\n\n",
   "", 0, kWaits});

// ---- parenthesised groups ----
CASES(Groups,
  {"GroupFirst", "print (1 + 2) * 3."sv, "\n", "PRINT 9\nSTOP\n\n\n"},
  // The rewrite that the group warning suggests gives the usual reading.
  {"GroupInAVariableAdds", "t = 3 + 4; print 2 * t + 5."sv, "\n", "t[0] = 7\nPRINT 19\nSTOP\n\n\n"},
  {"GroupInAVariableSubtracts", "t = 2 + 3; print 10 - t - 1."sv, "\n", "t[0] = 5\nPRINT 4\nSTOP\n\n\n"},
  {"GroupInAVariableMultiplies", "t = 3; print 1 + 2 * t + 4."sv, "\n", "t[0] = 3\nPRINT 11\nSTOP\n\n\n"},
  {"GroupLast", "print 2 * (3 + 4)."sv, "\n", "PRINT 14\nSTOP\n\n\n"},
  {"TwoGroups", "print (2 + 3) * (4 + 1)."sv, "\n", "PRINT 25\nSTOP\n\n\n"},
  {"DoubleGroup", "print ((1 + 2))."sv, "\n", "PRINT 3\nSTOP\n\n\n"},
  {"RestOfExpressionGoesInside", "print 2 * (3 + 4) + 5."sv, "\n", "PRINT 24\nSTOP\n\n\n"},
  {"SubtractionGoesInside", "print 10 - (2 + 3) - 1."sv, "\n", "PRINT 6\nSTOP\n\n\n"},
  {"SingleOperandGroup", "print 1 + 2 * (3) + 4."sv, "\n", "PRINT 15\nSTOP\n\n\n"},
  {"SubtractAGroup", "print 5 - (1)."sv, "\n", "PRINT 4\nSTOP\n\n\n"},
  {"GroupTakesTheProduct", "a = 1; print a + (a) * 2; print a."sv, "\n",
   "a[0] = 1\nPRINT 3\nPRINT 1\nSTOP\n\n\n"},
  {"MissingCloseIsUnnoticed", "print (1 + 2."sv, "\n", "PRINT 3\nSTOP\n\n\n"},
  {"StrayCloseIsTheValueBefore", "a = 3 ) * 2."sv, "\n", "a[0] = 6\nSTOP\n\n\n"},
  {"CloseFirstIsTheGroupValue", "print )."sv, "\n", "PRINT 0\nSTOP\n\n\n"},
  {"GroupValueOutlivesTheStatement", "a = (4); print )."sv, "\n", "a[0] = 4\nPRINT 4\nSTOP\n\n\n"},
  {"DivideByZeroInsideAGroup", "print 4 / (2 - 2)."sv, "\n", "PRINT ", "Divide error\r\n", 3});

// ---- limits ----
CASES(Limits,
  {"NameTooLong", "a = 1; counter1 = 2."sv, "\n", "a[0] = 1\n",
   "program.t16:1:8: error: name too long: counter1 (at most 7 characters)\n", 4},
  {"VeryLongNameIsShortened", "print abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP."sv, "\n", "PRINT ",
   "program.t16:1:7: error: name too long: abcdefghijklmnopqrstuvwxyzABCDEF... (at most 7 characters)\n", 4},
  {"PlaceAfterCrLfLines", "a = 1;\r\nb = 2;\r\n  counter1 = 3."sv, "\n", "a[0] = 1\nb[1] = 2\n",
   "program.t16:3:3: error: name too long: counter1 (at most 7 characters)\n", 4},
  {"PlaceAfterTabs", "print 1 +\t\t abcdefgh."sv, "\n", "PRINT ",
   "program.t16:1:26: error: name too long: abcdefgh (at most 7 characters)\n", 4},
  {"CarriageReturnsTakeNoColumn", "a = 1;\r b = 2;\r counter1."sv, "\n", "a[0] = 1\nb[1] = 2\n",
   "program.t16:1:15: error: name too long: counter1 (at most 7 characters)\n", 4},
  {"ColumnPastABlock", kLongLine, "\n", "PRINT 0\n",
   "program.t16:1:70009: error: name too long: abcdefgh (at most 7 characters)\n", 4},
  {"LinePastABlock", kManyLines, "\n", "",
   "program.t16:70001:1: error: name too long: abcdefgh (at most 7 characters)\n", 4},
  {"ByteOrderMarkTakesNoColumn", "\xef\xbb\xbf abcdefgh."sv, "\n", "",
   "program.t16:1:2: error: name too long: abcdefgh (at most 7 characters)\n", 4},
  {"NameAcrossABlockEdge", kAcrossTheEdge, "\n", "",
   "program.t16:1:65534: error: name too long: abcdefgh (at most 7 characters)\n", 4},
  {"CharacterTakesOneColumn", "'\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80'\tabcdefgh."sv, "\n", "",
   "program.t16:1:9: error: name too long: abcdefgh (at most 7 characters)\n", 4},
  {"ByteOfNoCharacterTakesOne", "'\xff\xc3(\xe2\x82' abcdefgh."sv, "\n", "",
   "program.t16:1:9: error: name too long: abcdefgh (at most 7 characters)\n", 4},
  {"OverlongSurrogateAndPastTheLastAreNoCharacters",
   "'\xe0\x80\x80\xed\xa0\x80\xf4\x90\x80\x80' abcdefgh."sv, "\n", "",
   "program.t16:1:14: error: name too long: abcdefgh (at most 7 characters)\n", 4},
  {"CarriageReturnBreaksACharacter", "'\xc3\r\xa9' abcdefgh."sv, "\n", "",
   "program.t16:1:6: error: name too long: abcdefgh (at most 7 characters)\n", 4},
  {"CharacterAcrossABlockEdge", kCharacterAcrossTheEdge, "\n", "",
   "program.t16:1:65539: error: name too long: abcdefgh (at most 7 characters)\n", 4},
  {"FourBytesAcrossABlockEdge", kFourBytesAcrossTheEdge, "\n", "",
   "program.t16:1:65539: error: name too long: abcdefgh (at most 7 characters)\n", 4},
  {"CutCharacterAtABlockEdge", kCutCharacterAtTheEdge, "\n", "",
   "program.t16:1:65540: error: name too long: abcdefgh (at most 7 characters)\n", 4},
  {"LongKeywordLikeName", "printer = 1."sv, "\n", "printer[0] = 1\nSTOP\n\n\n"});

// clang-format on

}  // namespace
