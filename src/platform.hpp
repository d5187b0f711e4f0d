// SPDX-License-Identifier: MIT
// The calls that differ between operating systems, behind one interface:
// reading and writing the standard streams, moving back in standard input,
// whether the two streams are one file, and the text of an error number. platform_posix.cpp implements it for
// Linux and other POSIX systems, platform_windows.cpp for Windows; the build
// compiles one of them. Everything else in lolex is the same on every system.
#pragma once

#include <cstddef>

namespace lolex::platform {

// One read from standard input of at most `room` bytes, as many as it has
// ready: the number of bytes read, 0 at the end of input, or -1 with errno
// set. An interrupted read is retried, and a descriptor that another
// program left non-blocking is waited on.
long read_stdin(char* into, std::size_t room);

// One write to standard output of at most `size` bytes, unchanged: the
// number of bytes written, or -1 with errno set. An interrupted write is
// retried, and a non-blocking descriptor is waited on.
long write_stdout(const char* data, std::size_t size);

// Moves standard input back by `count` bytes when it is a regular file, so
// that whoever reads it next starts with them; elsewhere it does nothing.
void unread_stdin(std::size_t count);

// Whether what lolex writes to standard output provably comes back to it on
// standard input: standard output is the very regular file that standard
// input reads (the same file on the same device or volume), or, where the
// system has them, the same pipe or FIFO, one socket connected to its own
// address or two sockets connected to each other, or a pseudo-terminal that
// hands back what it is sent (one master whose terminal echoes, a master
// and its own slave). Where the system cannot tell, the answer is no.
bool output_is_input();

// The system's text for the error number `error`, put together in `buffer`
// (of `size` bytes) when the system needs room for it.
const char* error_text(int error, char* buffer, std::size_t size);

}  // namespace lolex::platform
