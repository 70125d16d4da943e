// SPDX-License-Identifier: MIT
// Messages put together piece by piece: numbers by the output's own digit
// routines, fixed pieces copied by a length known when the code is compiled.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/console.h"

// v in signed decimal at o, with 21 bytes of room; returns its end.
inline char* putSigned(char* o, std::int64_t v) {
  *o = '-';
  o += v < 0;
  return putCount(o, v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
}

// A piece spelt out in the code, at o with room for it; returns its end.
template <std::size_t N>
char* putFixed(char* o, const char (&s)[N]) {
  std::memcpy(o, s, N - 1);
  return o + N - 1;
}

void notAFixedPiece();  // never defined: only a constant that is no piece calls it

// A piece spelt out in the code, and its length. Only a constant makes one:
// its last byte is read when the code is compiled, which an array filled at
// run time, a name or a number's digits, cannot be.
struct Fixed {
  const char* p;
  std::size_t n;
  template <std::size_t N>
  consteval Fixed(const char (&s)[N])  // NOLINT(google-explicit-constructor)
      : p(s), n(N - 1) {
    if (s[N - 1] != '\0') notAFixedPiece();
  }
};

// A message in a room of size bytes, as snprintf makes one: what passes the
// room's end is cut, and one byte is kept for the zero after the text, which
// stands there after every piece.
struct Text {
  char* start;
  char* o;
  char* last;  // the last byte of the room: only the zero goes there

  Text(char* room, std::size_t size) : start(room), o(room), last(room + size - 1) { *o = '\0'; }

  std::size_t room() const { return static_cast<std::size_t>(last - o); }
  std::string_view view() const { return {start, static_cast<std::size_t>(o - start)}; }

  [[gnu::always_inline]] Text& put(const char* p, std::size_t n) {
    if (n > room()) n = room();
    std::memcpy(o, p, n);
    o += n;
    *o = '\0';
    return *this;
  }
  [[gnu::always_inline]] Text& operator<<(Fixed s) {
    if (s.n <= room()) {
      std::memcpy(o, s.p, s.n);
      o += s.n;
      *o = '\0';
      return *this;
    }
    return put(s.p, s.n);
  }
  // A text of run time; a char array goes in as one only by saying so.
  template <typename S>
  requires std::same_as<S, std::string_view> Text& operator<<(S s) {
    return put(s.data(), s.size());
  }
  Text& operator<<(char c) { return put(&c, 1); }
  // %d, %u, %zu, %llu: a number in decimal, its sign before it if negative.
  template <std::unsigned_integral U>
  Text& operator<<(U u) {
    char digits[24];
    return put(digits, static_cast<std::size_t>(putCount(digits, u) - digits));
  }
  template <std::signed_integral S>
  Text& operator<<(S v) {
    char digits[24];
    char* end;
    if constexpr (sizeof v <= sizeof(std::int16_t))
      end = putDigits(digits, v);
    else
      end = putSigned(digits, v);
    return put(digits, static_cast<std::size_t>(end - digits));
  }
  // %0Nx and %0NX: u in hexadecimal, at least least digits.
  Text& hex(std::uint32_t u, std::size_t least, bool upper) {
    const char* figures = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[8];
    char* d = digits + sizeof digits;
    do {
      *--d = figures[u & 15];
      u >>= 4;
    } while (u != 0 || digits + sizeof digits - d < static_cast<std::ptrdiff_t>(least));
    return put(d, static_cast<std::size_t>(digits + sizeof digits - d));
  }
};
