// SPDX-License-Identifier: MIT
// Messages as they are put together: each piece and number in the form a
// message shows it, and a text too long for its room cut at the room's end,
// one byte kept for the zero after it, nothing written past the room.
#include "console/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

using namespace std::literals;

namespace {

// Runs a table of small writers, each putting its pieces into a fresh Text over a buffer of
// limited size, and compares what comes out. The one parameterized test fills the buffer with a
// marker byte, lets the row write, then checks the view, the zero-ended string and the bytes
// behind the room. A new case needs only a new row in the table, which the instantiation at the
// end turns into a test of its own.
struct Case {
  const char* name;
  std::size_t room;
  // A lambda without captures converts to this plain pointer, which lets the whole table be
  // constexpr.
  void (*put)(Text& t);
  std::string_view expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr Case kCases[] = {
    // ---- pieces ----
    {"FixedPiecesOneAfterAnother", 32,
     [](Text& t) {
       t << "ab"
         << ""
         << "cd";
     },
     "abcd"},
    {"RunTimeTextAndChar", 32,
     [](Text& t) { t << "'" << std::string_view("x2") << "'" << ':' << std::string_view(""); },
     "'x2':"},
    {"RunTimeTextTakenByItsLength", 32, [](Text& t) { t << std::string_view("abcdef", 3); }, "abc"},

    // ---- the cut ----
    {"ATextThatFillsTheRoomButOne", 4, [](Text& t) { t << "abc"; }, "abc"},
    {"AFixedPieceCutAtTheRoomsEnd", 4, [](Text& t) { t << "abcdef"; }, "abc"},
    {"NothingAfterTheCut", 5,
     [](Text& t) {
       // "abc" leaves one of the four usable bytes, which takes the "d"; the short pieces that
       // follow must add nothing.
       t << "abc"
         << "defg"
         << "h" << 7u << 'i';
     },
     "abcd"},
    {"ARunTimeTextCut", 6, [](Text& t) { t << "ab" << std::string_view("cdefgh"); }, "abcde"},
    {"ANumberCutInItsMiddle", 4, [](Text& t) { t << "x=" << std::uint16_t{12345}; }, "x=1"},
    {"ANegativeNumberCutAfterItsSign", 3, [](Text& t) { t << "=" << std::int16_t{-5}; }, "=-"},
    {"ACharPastTheRoom", 3, [](Text& t) { t << 'a' << 'b' << 'c'; }, "ab"},
    {"ARoomOfOneHoldsTheZeroAlone", 1, [](Text& t) { t << "a" << 1u; }, ""},
    {"HexCut", 4, [](Text& t) { t.hex(0x10ffff, 4, true); }, "10F"},

    // ---- numbers: %d of a Value and of wider types ----
    {"ValuesInSignedDecimal", 64,
     [](Text& t) {
       t << std::int16_t{-32768} << ' ' << std::int16_t{-1} << ' ' << std::int16_t{0} << ' '
         << std::int16_t{7} << ' ' << std::int16_t{32767};
     },
     "-32768 -1 0 7 32767"},
    {"WideSignedExtremes", 64,
     [](Text& t) {
       // The minimum has no positive counterpart in 64 bits, so negating it as a signed value
       // would overflow.
       t << std::numeric_limits<std::int64_t>::min() << ' ' << std::int32_t{-40000} << ' '
         << std::numeric_limits<std::int64_t>::max();
     },
     "-9223372036854775808 -40000 9223372036854775807"},

    // ---- numbers: %u, %zu, %llu ----
    {"CountsInDecimal", 96,
     [](Text& t) {
       t << 0u << ' ' << 9u << ' ' << 10u << ' ' << std::uint16_t{65535} << ' ' << std::size_t{100}
         << ' ' << std::uint64_t{99999999} << ' ' << std::uint64_t{100000000} << ' '
         << std::numeric_limits<std::uint64_t>::max();
     },
     "0 9 10 65535 100 99999999 100000000 18446744073709551615"},

    // ---- numbers: %02x of a byte, %04X of a code point ----
    {"BytesInTwoHexDigits", 32,
     [](Text& t) {
       t.hex(0, 2, false) << ' ';
       t.hex(0x0b, 2, false) << ' ';
       t.hex(0xff, 2, false);
     },
     "00 0b ff"},
    {"CodePointsInFourHexDigitsOrMore", 32,
     [](Text& t) {
       t.hex(0x80, 4, true) << ' ';
       t.hex(0xd7, 4, true) << ' ';
       t.hex(0x2212, 4, true) << ' ';
       // The 4 is a least width: 0x80 is padded to 0080, while this value keeps all five digits.
       t.hex(0x1f600, 4, true) << ' ';
       t.hex(0x10ffff, 4, true);
     },
     "0080 00D7 2212 1F600 10FFFF"},
};

class Texts : public testing::TestWithParam<Case> {};

TEST_P(Texts, PutTogetherAndCutAtTheRoom) {
  const Case& c = GetParam();
  constexpr std::size_t kGuard = 32;
  char room[128 + kGuard];
  // Keeps the guard inside the buffer: a row's room may be at most 128.
  ASSERT_LE(c.room + kGuard, sizeof room);
  std::memset(room, '#', sizeof room);
  Text t(room, c.room);
  c.put(t);
  EXPECT_EQ(t.view(), c.expected);
  // Measured up to the first zero, so a missing one would bring the '#' bytes after the text into
  // the comparison.
  EXPECT_EQ(std::string_view(room), c.expected) << "the zero after the text";
  EXPECT_EQ(std::string(room + c.room, kGuard), std::string(kGuard, '#'))
      << "a byte written past the room";
}

// GoogleTest requires these names to be unique and free of spaces and punctuation.
std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Text, Texts, testing::ValuesIn(kCases), caseName);

}  // namespace
