// SPDX-License-Identifier: MIT
// The trace: the walk of the interpreter as --trace=json writes it, case by
// case, in a short form of each event, and --trace for a person.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "process.h"

namespace {

// The fields of one line of the trace, a flat JSON object, in their order.
struct Field {
  std::string key, value;  // a string's value without its quotes
};

std::vector<Field> fieldsOf(const std::string& line) {
  std::vector<Field> fields;
  std::size_t i = 1;
  while (i < line.size() && line[i] == '"') {
    std::size_t key_end = line.find('"', i + 1);
    Field f{line.substr(i + 1, key_end - i - 1), ""};
    i = key_end + 2;  // past '":'
    if (line[i] == '"') {
      std::size_t end = line.find('"', i + 1);
      f.value = line.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      std::size_t end = line.find_first_of(",}", i);
      f.value = line.substr(i, end - i);
      i = end;
    }
    fields.push_back(f);
    if (line[i] == ',') ++i;
  }
  return fields;
}

std::string get(const std::vector<Field>& fields, const std::string& key) {
  for (const Field& f : fields)
    if (f.key == key) return f.value;
  return "";
}

// One event as a line of the tables below: "symbol SID a#0 1:1", "enter
// Expr 1:7", "leave Expr 14", "3 + 4 = 7", "group 7", "assign c#2 14",
// "input a#0 3", "print 13", "end 0"; a line of standard error that is not
// of the trace stands as "| line".
std::string shortForm(const std::string& line) {
  if (line.empty() || line[0] != '{') return "| " + line;
  std::vector<Field> f = fieldsOf(line);
  std::string event = get(f, "event");
  std::string place = get(f, "line") + ":" + get(f, "column");
  auto variable = [&] { return get(f, "name") + "#" + get(f, "index"); };
  if (event == "symbol") {
    std::string s = "symbol " + get(f, "symbol");
    if (get(f, "symbol") == "SID") s += " " + variable();
    if (get(f, "symbol") == "SCONST") s += " " + get(f, "value") + "#" + get(f, "index");
    s += " " + place;
    if (get(f, "repeated") == "true") s += " repeated";
    return s;
  }
  if (event == "enter") return "enter " + get(f, "rule") + " " + place;
  if (event == "leave")
    return "leave " + get(f, "rule") + (get(f, "value").empty() ? "" : " " + get(f, "value"));
  if (event == "operation")
    return get(f, "left") + " " + get(f, "operator") + " " + get(f, "right") + " = " +
           get(f, "value") + (get(f, "wrapped") == "true" ? " wrapped" : "");
  if (event == "group") return "group " + get(f, "value");
  if (event == "readback") return "readback " + get(f, "value") + " " + place;
  if (event == "output") return "output " + get(f, "text");
  if (event == "error")
    return "error " + (get(f, "line").empty() ? "" : place + " ") + get(f, "text");
  if (event == "warning")
    return get(f, "severity") + " " + get(f, "kind") + " " + place + " " + get(f, "text");
  if (event == "assign") return "assign " + variable() + " " + get(f, "value");
  if (event == "print") return "print " + get(f, "value");
  if (event == "input")
    return "input " + variable() + " " + (get(f, "read") == "false" ? "unread" : get(f, "value"));
  if (event == "end") return "end " + get(f, "status");
  return line;
}

std::vector<std::string> linesOf(const std::string& err) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

struct Golden {
  const char* name;
  std::string_view source;
  std::string_view input;
  int status;
  std::vector<std::string> events;  // after the first line, which gives the version
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

class Traces : public testing::TestWithParam<Golden> {};

TEST_P(Traces, WalkAsTheRulesSay) {
  const Golden& g = GetParam();
  Outcome o = runSource(g.source, g.input, {"--trace=json"});
  EXPECT_EQ(o.status, g.status);
  std::vector<std::string> lines = linesOf(o.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "{\"event\":\"trace\",\"version\":2,\"mode\":\"run\",\"tiny16\":\"" TINY16_VERSION
            "\"}");
  std::vector<std::string> got;
  for (std::size_t i = 1; i < lines.size(); ++i) got.push_back(shortForm(lines[i]));
  EXPECT_EQ(got, g.events);
}

std::string goldenName(const testing::TestParamInfo<Golden>& info) { return info.param.name; }

const Golden kGolden[] = {
    {"TheRoadOfOneProgram",
     "'sum of two numbers'\ninput a; input b;\nc = (a + b) * 2;\nprint c - 1.\n",
     "3\n4\n",
     0,
     {"symbol SINPUT 2:1",
      "enter Program 2:1",
      "enter StatSeq 2:1",
      "enter Stat 2:1",
      "output INPUT ",
      "symbol SID a#0 2:7",
      "output a[0] : ",
      "input a#0 3",
      "symbol SSEMICOLON 2:8",
      "leave Stat",
      "symbol SINPUT 2:10",
      "enter Stat 2:10",
      "output INPUT ",
      "symbol SID b#1 2:16",
      "output b[1] : ",
      "input b#1 4",
      "symbol SSEMICOLON 2:17",
      "leave Stat",
      "symbol SID c#2 3:1",
      "enter Stat 3:1",
      "symbol SASSIGN 3:3",
      "symbol LPAIR 3:5",
      "enter Expr 3:5",
      "enter Mul 3:5",
      "enter Operand 3:5",
      "symbol SID a#0 3:6",
      "enter Expr 3:6",
      "enter Mul 3:6",
      "enter Operand 3:6",
      "symbol SADD 3:8",
      "leave Operand 3",
      "leave Mul 3",
      "symbol SID b#1 3:10",
      "enter Mul 3:10",
      "enter Operand 3:10",
      "symbol RPAIR 3:11",
      "leave Operand 4",
      "leave Mul 4",
      "3 + 4 = 7",
      "group 7",
      "enter Expr 3:11",
      "enter Mul 3:11",
      "enter Operand 3:11",
      "readback 7 3:11",
      "symbol SMUL 3:13",
      "leave Operand 7",
      "symbol SCONST 2#0 3:15",
      "enter Operand 3:15",
      "symbol SSEMICOLON 3:16",
      "leave Operand 2",
      "7 * 2 = 14",
      "leave Mul 14",
      "leave Expr 14",
      "leave Expr 14",
      "leave Operand 14",
      "leave Mul 14",
      "leave Expr 14",
      "output c[2] = 14\\n",
      "assign c#2 14",
      "leave Stat",
      "symbol SPRINT 4:1",
      "enter Stat 4:1",
      "output PRINT ",
      "symbol SID c#2 4:7",
      "enter Expr 4:7",
      "enter Mul 4:7",
      "enter Operand 4:7",
      "symbol SSUB 4:9",
      "leave Operand 14",
      "leave Mul 14",
      "symbol SCONST 1#1 4:11",
      "enter Mul 4:11",
      "enter Operand 4:11",
      "symbol SPERIOD 4:12",
      "leave Operand 1",
      "leave Mul 1",
      "14 - 1 = 13",
      "leave Expr 13",
      "output 13\\n",
      "print 13",
      "leave Stat",
      "leave StatSeq",
      "symbol SEOF 5:1",
      "output STOP\\n",
      "leave Program",
      "output \\n\\n",
      "end 0"}},
    // The "+ 5" is added inside the group, before the "*" meets its value.
    {"TheGroupTakesTheRest",
     "print 2 * (3 + 4) + 5.\n",
     "\n",
     0,
     {"symbol SPRINT 1:1",
      "enter Program 1:1",
      "enter StatSeq 1:1",
      "enter Stat 1:1",
      "output PRINT ",
      "symbol SCONST 2#0 1:7",
      "enter Expr 1:7",
      "enter Mul 1:7",
      "enter Operand 1:7",
      "symbol SMUL 1:9",
      "leave Operand 2",
      "symbol LPAIR 1:11",
      "enter Operand 1:11",
      "symbol SCONST 3#1 1:12",
      "enter Expr 1:12",
      "enter Mul 1:12",
      "enter Operand 1:12",
      "symbol SADD 1:14",
      "leave Operand 3",
      "leave Mul 3",
      "symbol SCONST 4#2 1:16",
      "enter Mul 1:16",
      "enter Operand 1:16",
      "symbol RPAIR 1:17",
      "leave Operand 4",
      "leave Mul 4",
      "3 + 4 = 7",
      "group 7",
      "enter Expr 1:17",
      "enter Mul 1:17",
      "enter Operand 1:17",
      "readback 7 1:17",
      "symbol SADD 1:19",
      "leave Operand 7",
      "leave Mul 7",
      "symbol SCONST 5#3 1:21",
      "enter Mul 1:21",
      "enter Operand 1:21",
      "symbol SPERIOD 1:22",
      "leave Operand 5",
      "leave Mul 5",
      "7 + 5 = 12",
      "leave Expr 12",
      "leave Expr 12",
      "leave Operand 12",
      "2 * 12 = 24",
      "leave Mul 24",
      "leave Expr 24",
      "output 24\\n",
      "print 24",
      "leave Stat",
      "leave StatSeq",
      "symbol SEOF 2:1",
      "output STOP\\n",
      "leave Program",
      "output \\n\\n",
      "end 0"}},
    // The division writes no operation; the message, then the end.
    {"ADivideErrorEndsIt",
     "print 1 / 0.",
     "\n",
     3,
     {"symbol SPRINT 1:1", "enter Program 1:1", "enter StatSeq 1:1", "enter Stat 1:1",
      "output PRINT ", "symbol SCONST 1#0 1:7", "enter Expr 1:7", "enter Mul 1:7",
      "enter Operand 1:7", "symbol SDIV 1:9", "leave Operand 1", "symbol SCONST 0#1 1:11",
      "enter Operand 1:11", "symbol SPERIOD 1:12", "leave Operand 0", "error 1:9 Divide error",
      "end 3"}},
    // The symbol past the limit is never made current.
    {"ALimitEndsIt",
     "print 1; abcdefgh = 1.",
     "\n",
     4,
     {"symbol SPRINT 1:1", "enter Program 1:1", "enter StatSeq 1:1", "enter Stat 1:1",
      "output PRINT ", "symbol SCONST 1#0 1:7", "enter Expr 1:7", "enter Mul 1:7",
      "enter Operand 1:7", "symbol SSEMICOLON 1:8", "leave Operand 1", "leave Mul 1",
      "leave Expr 1", "output 1\\n", "print 1", "leave Stat",
      "error 1:10 program.t16:1:10: error: name too long: abcdefgh (at most 7 characters)",
      "end 4"}},
    // An unknown character delivers the symbol before it once more, where it stands.
    {"AnUnknownCharacterRepeats",
     "a_b = 3.",
     "\n",
     0,
     {"symbol SID a#0 1:1",
      "enter Program 1:1",
      "enter StatSeq 1:1",
      "enter Stat 1:1",
      "symbol SID a#0 1:2 repeated",
      "symbol SID b#1 1:3",
      "enter Expr 1:3",
      "enter Mul 1:3",
      "enter Operand 1:3",
      "symbol SASSIGN 1:5",
      "leave Operand 0",
      "leave Mul 0",
      "leave Expr 0",
      "output a[0] = 0\\n",
      "assign a#0 0",
      "leave Stat",
      "leave StatSeq",
      "symbol SCONST 3#0 1:7",
      "output STOP\\n",
      "leave Program",
      "output \\n\\n",
      "end 0"}},
    // A tab first delivers the symbol of a fresh process: a name of index 0, not entered.
    {"TheProcessStartSymbol",
     "\tinput x.",
     "",
     0,
     {"symbol SID #0 1:1 repeated",
      "enter Program 1:1",
      "enter StatSeq 1:1",
      "enter Stat 1:1",
      "symbol SINPUT 1:9",
      "symbol SID x#0 1:15",
      "enter Expr 1:15",
      "enter Mul 1:15",
      "enter Operand 1:15",
      "symbol SPERIOD 1:16",
      "leave Operand 0",
      "leave Mul 0",
      "leave Expr 0",
      "output x[0] = 0\\n",
      "assign x#0 0",
      "leave Stat",
      "leave StatSeq",
      "symbol SEOF 1:17",
      "output STOP\\n",
      "leave Program",
      "output \\n\\n",
      "end 0"}},
};
INSTANTIATE_TEST_SUITE_P(Json, Traces, testing::ValuesIn(kGolden), goldenName);

// The checked walk is the same walk, but nothing is read at an input.
TEST(Trace, TheCheckReadsNoInput) {
  Outcome o = runSource("input a; print a.", "7\n", {"--check", "--trace=json"});
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.status, 0);
  std::vector<std::string> got;
  for (const std::string& line : linesOf(o.err)) got.push_back(shortForm(line));
  EXPECT_NE(std::find(got.begin(), got.end(), "input a#0 unread"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "print 0"), got.end());
  EXPECT_EQ(got.back(), "end 0");
}

// For a person: the depth as a row of "+", each routine, symbol and
// operation on a line of its own, the wrap shown; deep down, the depth as
// a number, so that no line grows with it.
TEST(Trace, TheTextForm) {
  Outcome o = runSource("x = 200 * 200.", "\n", {"--trace"});
  EXPECT_EQ(o.out, native("x[0] = -25536\nSTOP\n\n\n"));
  EXPECT_EQ(o.status, 0);
  std::vector<std::string> lines = linesOf(o.err);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "+ symbol x: SID, tid[0] at 1:1");
  EXPECT_EQ(lines[1], "+ enter Program at 1:1");
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "++++++ 200 * 200 = 40000, which wraps to -25536"),
      lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "++++ assign x[0] = -25536"), lines.end());
  EXPECT_EQ(lines.back(), "+ end, status 0");

  std::string deep = "print " + std::string(1000, '(') + "1.";
  Outcome d = runSource(deep, "\n", {"--trace"});
  EXPECT_EQ(d.status, 0);
  std::size_t longest = 0;
  for (const std::string& line : linesOf(d.err)) longest = std::max(longest, line.size());
  EXPECT_LT(longest, 120u);
  EXPECT_NE(d.err.find(native("\n+3003+ enter Operand at 1:1006\n")), std::string::npos);
}

// Each symbol's line and column, however the bytes before it run: a few or
// many, line ends among them, a CR alone, which takes no column, a tab, a
// character of more than one byte, a gap over the edge of a block.
TEST(Trace, EachSymbolsPlace) {
  const std::string spaces(70000, ' ');
  struct Case {
    std::string source;
    std::string places;  // of each symbol event, in order
  };
  const Case cases[] = {
      {"a = 1; '\xc3\xa9' b = 2.\n", "1:1 1:3 1:5 1:6 1:12 1:14 1:16 1:17 2:1"},
      // Each tab is an unknown character, and stands as the symbol before it again.
      {"a = 1;\t\t\tb = 2.", "1:1 1:3 1:5 1:6 1:7 1:9 1:17 1:25 1:27 1:29 1:30 1:31"},
      {"a = 1;" + std::string(20, ' ') +
           "\r\n     \r b = 2;\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nc\r\n=\r\n3.",
       "1:1 1:3 1:5 1:6 2:7 2:9 2:11 2:12 10:1 11:1 12:1 12:2 12:3"},
      {"a = 1;\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nb = 2.", "1:1 1:3 1:5 1:6 9:1 9:3 9:5 9:6 9:7"},
      {"a = 1;" + spaces + "b = 2.", "1:1 1:3 1:5 1:6 1:70007 1:70009 1:70011 1:70012 1:70013"},
      {"a = 1;" + spaces + "\nb = 2.", "1:1 1:3 1:5 1:6 2:1 2:3 2:5 2:6 2:7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.places);
    Outcome o = runSource(c.source, "\n", {"--trace=json"});
    EXPECT_EQ(o.status, 0);
    std::string places;
    for (const std::string& line : linesOf(o.err)) {
      std::vector<Field> f = fieldsOf(line);
      if (get(f, "event") != "symbol") continue;
      places += (places.empty() ? "" : " ") + get(f, "line") + ":" + get(f, "column");
    }
    EXPECT_EQ(places, c.places);
  }
}

// Output that cannot be written ends the run in the middle of its trace:
// the lines written so far are whole, the message is among them, and the
// end gives the status.
TEST(Trace, AFailedOutputEndsItWhole) {
  std::string program;
  for (int i = 0; i < 20000; ++i) program += "print 1;\n";
  Launch how;
  how.args = {"--trace=json", writeTemp(program + "print 2.")};
  how.break_pipe = true;
  Outcome o = launch(how);
  EXPECT_EQ(o.status, 2);
  std::vector<std::string> lines = linesOf(o.err);
  ASSERT_GE(lines.size(), 2u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    ASSERT_TRUE(!l.empty() && l.front() == '{' && l.back() == '}') << "line " << i << ": " << l;
  }
  EXPECT_EQ(lines.back(), "{\"event\":\"end\",\"status\":2}");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "{\"event\":\"error\",\"text\":\"tiny16: standard output: Broken pipe\"}"),
            lines.end());
}

// Each event's bytes, as the source holds them, a byte order mark before it
// counted: a symbol its spelling, an unknown character itself, the end of
// the text none; an Expr entered at its first symbol; an operation at its
// operator; a group from the first byte of its sum to its ")"; a statement
// from its first symbol to its last; a ")" read back, itself.
TEST(Trace, EachEventStandsOnItsBytes) {
  const std::string source =
      "\xef\xbb\xbfinput a;\nb = (a + 12) * 3 - 1;\r\nc = b / 2) + 1;\nprint ) * 2 _";
  Outcome o = runSource(source, "5\n", {"--trace=json"});
  EXPECT_EQ(o.status, 0);
  std::vector<std::string> spans, starts;
  std::string last_symbol_offset;
  for (const std::string& line : linesOf(o.err)) {
    std::vector<Field> f = fieldsOf(line);
    std::string event = get(f, "event");
    if (get(f, "offset").empty()) continue;
    std::size_t offset = std::stoul(get(f, "offset"));
    ASSERT_LE(offset, source.size()) << line;
    if (get(f, "end").empty()) {
      if (event == "enter") {
        EXPECT_EQ(get(f, "offset"), last_symbol_offset) << line;
      } else if (event == "operation") {
        EXPECT_EQ(source.substr(offset, 1), get(f, "operator")) << line;
      }
      continue;
    }
    std::size_t end = std::stoul(get(f, "end"));
    ASSERT_LE(offset, end) << line;
    ASSERT_LE(end, source.size()) << line;
    std::string bytes = source.substr(offset, end - offset);
    if (event == "symbol") last_symbol_offset = get(f, "offset");
    spans.push_back(event + " " + bytes);
  }
  const std::vector<std::string> expected = {"symbol input",
                                             "symbol a",
                                             "input input a",
                                             "symbol ;",
                                             "symbol b",
                                             "symbol =",
                                             "symbol (",
                                             "symbol a",
                                             "symbol +",
                                             "symbol 12",
                                             "symbol )",
                                             "group (a + 12)",
                                             "readback )",
                                             "symbol *",
                                             "symbol 3",
                                             "symbol -",
                                             "symbol 1",
                                             "symbol ;",
                                             "assign b = (a + 12) * 3 - 1",
                                             "symbol c",
                                             "symbol =",
                                             "symbol b",
                                             "symbol /",
                                             "symbol 2",
                                             "symbol )",
                                             "group b / 2)",
                                             "readback )",
                                             "symbol +",
                                             "symbol 1",
                                             "symbol ;",
                                             "assign c = b / 2) + 1",
                                             "symbol print",
                                             "symbol )",
                                             "readback )",
                                             "symbol *",
                                             "symbol 2",
                                             "symbol _",
                                             "print print ) * 2",
                                             "symbol "};
  EXPECT_EQ(spans, expected);

  // A divide error stands on its "/".
  Outcome e = runSource("x = 8 / 0.", "", {"--trace=json"});
  std::vector<std::string> lines = linesOf(e.err);
  ASSERT_GE(lines.size(), 2u);
  std::vector<Field> f = fieldsOf(lines[lines.size() - 2]);
  ASSERT_EQ(get(f, "event"), "error") << lines[lines.size() - 2];
  EXPECT_EQ(get(f, "offset") + " " + get(f, "end"), "6 7");
}

// On one stream, standard output and the trace, no trace line stands inside
// an output line, and the output's bytes are those of the run without it,
// which the output events carry too; with -W, the warnings the same.
TEST(Trace, OnOneStreamNoLineIsCut) {
  if (windowsTarget()) GTEST_SKIP() << "the shell's 2>&1 is POSIX";
  const std::string source = "input a; print 2 * (a + 4); x = 1 +* 2; print x.";
  std::string path = writeTemp(source);
  for (const char* options : {"--trace=json", "-W --trace=json", "-W --trace"}) {
    Launch how;
    how.program = "/bin/bash";
    how.args = {"-c", "exec " + shellCommand() + " " + options + " '" + path + "' 2>&1"};
    how.input = "3\n";
    Outcome o = launch(how);
    EXPECT_EQ(o.status, 0) << options;
    std::string output, carried;
    bool json = std::string_view(options).ends_with("json");
    for (std::string line : linesOf(o.out)) {
      // The lines held go out before the read of input, after its prompt.
      if (line.starts_with("INPUT a[0] : ") && line.size() > 13) {
        output += line.substr(0, 13);
        line.erase(0, 13);
      }
      bool traced = json ? line.starts_with("{\"event\":") : line.starts_with("+");
      bool warning = line.find(": warning: ") != std::string::npos;
      if (!traced && !warning) output += line + "\n";
      EXPECT_TRUE(traced || warning || line.find("{\"") == std::string::npos)
          << options << ": " << line;
      EXPECT_TRUE(traced || line.find(" symbol ") == std::string::npos) << options << ": " << line;
      std::vector<Field> f = fieldsOf(line);
      if (json && get(f, "event") == "output") carried += get(f, "text");
    }
    const std::string expected = "INPUT a[0] : PRINT 14\nx[1] = 1\nPRINT 1\nSTOP\n\n\n";
    EXPECT_EQ(output, expected) << options;
    if (!json) continue;
    std::string text;  // the events' text unescaped
    for (std::size_t i = 0; i < carried.size(); ++i) {
      if (carried[i] == '\\' && i + 1 < carried.size() && carried[i + 1] == 'n') {
        text += '\n';
        ++i;
      } else {
        text += carried[i];
      }
    }
    EXPECT_EQ(text, expected) << options;
  }
}

// Past many blocks of output, one stream holds the bytes that the two hold
// apart, line for line: each trace line and warning whole, between whole
// output lines, in the order they are met.
TEST(Trace, OnOneStreamAcrossBlocksEachLineStandsWhole) {
  if (windowsTarget()) GTEST_SKIP() << "the shell's 2>&1 is POSIX";
  std::string source;
  for (int i = 0; i < 3000; ++i) source += "print 2 * (a + 4) + 1; a = a + 300 * 300; ";
  source += "print a.";
  std::string path = writeTemp(source);
  for (const char* options : {"-W", "--trace", "-W --trace", "-W --trace=json", "--trace=json"}) {
    Launch apart;
    for (std::string_view o = options; !o.empty();) {
      std::size_t end = std::min(o.find(' '), o.size());
      apart.args.emplace_back(o.substr(0, end));
      o.remove_prefix(std::min(end + 1, o.size()));
    }
    apart.args.push_back(path);
    Outcome two = launch(apart);
    Launch how;
    how.program = "/bin/bash";
    how.args = {"-c", "exec " + shellCommand() + " " + options + " '" + path + "' 2>&1"};
    Outcome one = launch(how);
    ASSERT_EQ(one.status, 0) << options;
    ASSERT_GT(one.out.size(), std::size_t{256} * 1024) << options;
    std::string out, err;
    for (const std::string& line : linesOf(one.out)) {
      bool error_line = line.starts_with("{\"event\":") || line.starts_with("+") ||
                        line.find(": warning: ") != std::string::npos;
      (error_line ? err : out) += line + "\n";
    }
    EXPECT_EQ(out, two.out) << options;
    EXPECT_EQ(err, two.err) << options;
  }
}

// Where the JSON trace goes, every line is JSON: a warning, a note and a
// limit are events; a source that cannot be opened still gives the first
// line and the last.
TEST(Trace, EveryLineIsJson) {
  struct Case {
    std::vector<std::string> options;
    std::string_view source;
    int status;
    std::string event;  // in short form
  };
  const Case cases[] = {
      {{"-W", "--trace=json"},
       "print 1 +* 2.",
       0,
       "warning missing-operand 1:10 an operand is missing before '*'; it counts as 0"},
      {{"-W", "--trace=json"}, "print 1 / 0.", 3, "note  1:9 the divisor of this '/' is 0"},
      {{"--check", "--trace=json"},
       "x = 1 / 0.",
       5,
       "warning divide-by-zero 1:7 the divisor of this '/' is 0: the run ends here with 'Divide "
       "error'"},
      {{"--trace=json"},
       "print abcdefgh.",
       4,
       "error 1:7 program.t16:1:7: error: name too long: abcdefgh (at most 7 characters)"},
  };
  for (const Case& c : cases) {
    Outcome o = runSource(c.source, "\n", c.options);
    EXPECT_EQ(o.status, c.status) << c.source;
    std::vector<std::string> got;
    for (const std::string& line : linesOf(o.err)) {
      EXPECT_TRUE(line.starts_with("{\"event\":\"") && line.ends_with("}")) << line;
      got.push_back(shortForm(line));
    }
    EXPECT_NE(std::find(got.begin(), got.end(), c.event), got.end()) << c.source;
    EXPECT_EQ(got.back(), "end " + std::to_string(c.status)) << c.source;
  }
  // A byte of no UTF-8 character in the path stands as its code point.
  std::string name = windowsTarget() ? "none" : "n\xffne";
  Launch how;
  how.args = {"--check", "--trace=json", "--", tempDir() + "/" + name + ".t16"};
  Outcome none = launch(how);
  EXPECT_EQ(none.status, 2);
  std::vector<std::string> lines = linesOf(none.err);
  ASSERT_EQ(lines.size(), 3u) << none.err;
  EXPECT_EQ(lines[0],
            "{\"event\":\"trace\",\"version\":2,\"mode\":\"check\",\"tiny16\":\"" TINY16_VERSION
            "\"}");
  EXPECT_EQ(shortForm(lines[1]), "error tiny16: " + tempDir() + "/" +
                                     (windowsTarget() ? "none" : "n\\u00ffne") +
                                     ".t16: No such file or directory");
  EXPECT_EQ(lines[2], "{\"event\":\"end\",\"status\":2}");
}

// --trace-file: the trace goes there, and standard error is that of the run
// without the trace, byte for byte.
TEST(Trace, ToAFileOfItsOwn) {
  const std::string source = "print 1 +* 2; print 1 / 0.";
  std::string file = tempDir() + "/walk.jsonl";
  Outcome plain = runSource(source, "", {"-W"});
  Outcome traced = runSource(source, "", {"-W", "--trace=json", "--trace-file=" + file});
  EXPECT_EQ(traced.status, 3);
  EXPECT_EQ(traced.out, plain.out);
  EXPECT_EQ(traced.err, plain.err);
  std::vector<std::string> lines = linesOf(readFile(file));
  ASSERT_GE(lines.size(), 3u);
  for (const std::string& line : lines)
    EXPECT_TRUE(line.empty() || line.starts_with("{\"event\":\"")) << line;
  std::vector<std::string> got;
  for (const std::string& line : lines) got.push_back(shortForm(line));
  EXPECT_NE(std::find(got.begin(), got.end(), "error 1:23 Divide error"), got.end());
  Outcome unwritable = runSource(source, "", {"--trace-file=" + tempDir()});
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_EQ(unwritable.out, "");
  if (!windowsTarget()) {
    EXPECT_NE(unwritable.err.find("Is a directory"), std::string::npos) << unwritable.err;
    // A file that takes no bytes: the run goes on, and its end tells of it.
    Outcome full = runSource(source, "", {"--trace-file=/dev/full"});
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.out, plain.out);
    EXPECT_EQ(full.err, "Divide error\r\ntiny16: /dev/full: No space left on device\n");
  }
}

}  // namespace
