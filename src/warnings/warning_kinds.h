// SPDX-License-Identifier: MIT
// The kinds of warning, each with the name that -Wno-NAME turns off, who
// sees it, and whether it is on without being asked for. The help text, the
// rule of one warning for a place, and whoever reads warning lines take them
// from this table.
#pragma once

#include <cstddef>
#include <cstdint>

enum Warning : std::uint8_t {
  kWarnUnknownChar,
  kWarnAssign,
  kWarnInputName,
  kWarnMissingOperand,
  kWarnStrayParen,
  kWarnGroup,
  kWarnBigNumber,
  kWarnKeywordCase,
  kWarnEarlyEnd,
  kWarnUnreadText,
  kWarnDollar,
  kWarnCtrlZ,
  kWarnUnclosedComment,
  kWarnApostrophe,
  kWarnFraction,
  kWarnUnset,
  kWarnDivideByZero,
  kWarnWrap,
  kWarnNotANumber,
  kWarnInputWrap,
  kWarningKinds
};

// What only a run sees depends on values and input; what only the check
// sees stands where a run ends.
enum class SeenBy : std::uint8_t { kBoth, kCheck, kRun };

struct WarningKind {
  const char* name;
  SeenBy seen;
  bool on;  // without -WNAME
};

inline constexpr WarningKind kWarningTable[] = {
    {"unknown-char", SeenBy::kBoth, true},     {"assign", SeenBy::kBoth, true},
    {"input-name", SeenBy::kBoth, true},       {"missing-operand", SeenBy::kBoth, true},
    {"stray-paren", SeenBy::kBoth, true},      {"group", SeenBy::kBoth, true},
    {"big-number", SeenBy::kBoth, true},       {"keyword-case", SeenBy::kBoth, true},
    {"early-end", SeenBy::kBoth, true},        {"unread-text", SeenBy::kBoth, true},
    {"dollar", SeenBy::kBoth, true},           {"ctrl-z", SeenBy::kBoth, true},
    {"unclosed-comment", SeenBy::kBoth, true}, {"apostrophe", SeenBy::kBoth, true},
    {"fraction", SeenBy::kBoth, true},         {"unset", SeenBy::kBoth, true},
    {"divide-by-zero", SeenBy::kCheck, true},  {"wrap", SeenBy::kRun, true},
    {"not-a-number", SeenBy::kRun, true},      {"input-wrap", SeenBy::kRun, true},
};
static_assert(sizeof kWarningTable / sizeof kWarningTable[0] == kWarningKinds,
              "a kind of warning without its row, or a row without its kind");

// Whether a warning of this kind is the one that stands at its place, so
// that no other is given there. What only a run sees depends on values, and
// a Ctrl-Z's warning is seen only where the text after the program may be
// read: neither changes what else is warned about.
constexpr bool takesPlace(std::size_t k) {
  return kWarningTable[k].seen != SeenBy::kRun && k != kWarnCtrlZ;
}
