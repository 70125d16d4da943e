// SPDX-License-Identifier: MIT
// What differs between the systems tiny16 runs on, and nothing else: the
// descriptors of the console and the source, the command line, and the large
// stack the program runs on. One implementation for POSIX, one for Windows.
#pragma once

#include <cstddef>
#include <cstdint>

void startPlatform();  // once, first: standard streams as bytes, a closed pipe as an error
char** commandLine(int& argc, char** argv);  // the arguments, as UTF-8, and their count

// read(2) and write(2), retried when a signal breaks in: the bytes moved, 0 at
// the end, or -1 with errno set. Written to standard output or standard error,
// a line ends as text does on the system (CR LF on Windows).
long readSome(int fd, void* buf, std::size_t n);
long writeSome(int fd, const void* buf, std::size_t n);
// pread(2): n bytes of a file from offset, not moving where read goes on.
long readAt(int fd, void* buf, std::size_t n, std::uint64_t offset);
bool isTerminal(int fd);
bool sameStream(int fd1, int fd2);  // the same terminal, pipe or file
bool mayWait(int fd);               // a read may wait: a pipe, a terminal, a device, not a file

// The source, opened for reading as bytes: a descriptor that is never one of
// the standard three, or minus errno.
int openSource(const char* path);
void closeSource(int fd);
// The trace's own file, created or emptied for writing as bytes: a
// descriptor that is never one of the standard three, or minus errno.
int openTrace(const char* path);

// Runs body on a thread of its own whose stack of size bytes is reserved and
// takes memory only as it is touched; body gets the stack's lowest usable
// address and its usable size. False if no such stack can be had.
bool runOnReservedStack(std::size_t size, void (*body)(std::uintptr_t low, std::size_t size));
// The lowest address that the calling thread's stack can be relied on to reach.
std::uintptr_t stackFloorOfThisThread();
// The stack's pages in [low, high) are not needed any more.
void releaseStack(std::uintptr_t low, std::uintptr_t high);
