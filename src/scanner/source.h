// SPDX-License-Identifier: MIT
// The character source: the source file read in 64 KiB blocks, a byte order
// mark before the text passed over, the text's end, and the place of a byte
// for messages.
#pragma once

#include <cstddef>
#include <cstdint>

// The characters of the text: CR is dropped, LF reads as a blank, Ctrl-Z
// ends it; in the display column of a message a tab goes on to the next
// multiple of 8.
inline constexpr unsigned char kCR = '\r', kLF = '\n', kCtrlZ = 0x1a, kTab = '\t';
inline constexpr unsigned char kSpace = ' ', kDollar = '$';
inline constexpr std::size_t kSourceBlock = std::size_t{64} * 1024;

// The current block is followed by a zero byte: no loop over letters, digits
// or blanks runs past it, and a byte at or below Ctrl-Z sends getCHARF the
// slow way, where the end of the block is checked.
extern const unsigned char* src_p;  // unread bytes of the current block: [src_p, src_end)
extern const unsigned char* src_end;
// The first character of the name or number being scanned, while it is:
// should its block be left behind, the place of that byte is kept.
extern const unsigned char* sym_first;

bool fillSource();       // the next block; false once the text has ended
bool fillSourceAhead();  // the same past the program's end, where a failed read is no error
void endText(const unsigned char* at);  // a Ctrl-Z at at: the text ends there, for good
unsigned char getCHARFslow();

// The next character of the text: CR is dropped, LF reads as a blank, and the
// first Ctrl-Z or the end of the file ends the text with "$", for good.
inline unsigned char getCHARF() {
  if (*src_p > kCtrlZ) return *src_p++;
  return getCHARFslow();
}

// The line and column, from 1, of a place in the current block.
void placeOf(const unsigned char* at, std::uint64_t& line, std::uint64_t& column);
// The same of a byte of the file (its byte order mark counted): one in the
// current block, the first byte of a name or number that began before it,
// or, in a file, any other, counted once more from the start.
void placeAt(std::uint64_t offset, std::uint64_t& line, std::uint64_t& column);
// From now on the lines of every block are counted as it is left: a file
// that changes while the run waits for input gives its places all the same.
void countSourceFromNow();
// The two bytes of the text just before at, a place in the current block, or
// before the name or number being scanned, the nearer first, 0 where there
// are none.
void bytesBefore(const unsigned char* at, unsigned char& b1, unsigned char& b2);
// The same before a byte of the file that is in the current block, or that
// began a name or number before it.
void bytesBeforeAt(std::uint64_t offset, unsigned char& b1, unsigned char& b2);
void resetSource();  // back to the state of a fresh process

// For warnings.
const unsigned char* blockStart();  // the first byte of the current block
bool textEnded();                   // the end of the file, a Ctrl-Z or a read error has been met
const unsigned char* textStop();    // where: the Ctrl-Z, or the end of the last block
bool mayLookAhead();  // the text past what the run reads may be read: a file, or --check
// How the column of a message is counted (-fdiagnostics-column-unit=): as
// the screen shows the line, 1 plus the bytes of the line before the place,
// or 1 plus its UTF-16 code units, a tab one, as VS Code counts.
enum class ColumnUnit : unsigned char { kDisplay, kByte, kUtf16 };

// Places asked for all along (warnings, a trace); the text after the program
// read wherever it comes from (--check); the unit of columns.
void watchSource(bool placed, bool read_ahead, ColumnUnit unit);
std::uint64_t offsetOf(const unsigned char* at);    // bytes of the text before at
std::uint64_t fileOffset(const unsigned char* at);  // bytes of the file before at
// The byte of the file at offset, if it stands in the current block; else null.
const unsigned char* inBlock(std::uint64_t offset);
