// SPDX-License-Identifier: MIT
// NUL bytes of the input, kept out of the scanner's sight.
//
// flex marks the end of the bytes in its buffer with a NUL. When the
// scanner meets a NUL inside a match in progress, it cannot tell that mark
// from a NUL of the input without scanning the match again from its first
// byte, so a comment holding n NULs would cost n * n / 2 steps. So the
// reader puts a stand-in byte in the place of each NUL that it reads, one
// that the comment rules treat exactly as they would treat NUL (neither a
// letter, a digit, a blank nor a line break), and marks where it did so.
// The actions that print it (comments, and the stand-in's own row) put the
// NULs back first. The marks cost nothing until the input holds a NUL.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lolex {

inline constexpr char nul_stand_in = '\x01';

// The marks are kept by offset in the input (0 for its first byte), which
// stays the same wherever flex moves the bytes in its buffer.

// Puts the stand-in in the place of each NUL among the `count` bytes just
// read at `bytes`, the bytes from offset `at` of the input, and marks those
// offsets. False when the marks cannot have the memory.
bool hide_nuls(char* bytes, std::size_t count, std::uint64_t at);

// The input before offset `at` has been scanned and printed: its marks may
// go.
void forget_nul_marks_before(std::uint64_t at);

namespace detail {
inline bool nuls_marked = false;  // whether any mark is set
void restore_nuls(char* text, std::uint64_t at, std::size_t count);
}  // namespace detail

// Puts the NULs back into the `count` bytes at `text`, the bytes from
// offset `at` of the input.
inline void restore_nuls(char* text, std::uint64_t at, std::size_t count) {
    if (detail::nuls_marked) detail::restore_nuls(text, at, count);
}

}  // namespace lolex
