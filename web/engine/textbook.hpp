// SPDX-License-Identifier: MIT
// The textbook build of the rule table (textbook.l, flex's defaults)
// in the page's module, narrating from memory, with a bound on its work:
// it is quadratic on long matches and on openers that never close. This
// header goes first into its generated scanner (-include): it sends the
// scanner's printf and echo to memory, reads the input from memory exactly
// as fread reads a file, notes each match, and ends the scan when the bound
// is reached or flex reports a fatal error.
#pragma once

#include <stdio.h>

#include <cstdint>

namespace lolex_textbook {

extern FILE* output;

// Up to `room` bytes of the input, as fread would give them from a file.
int read(char* into, int room);
// Notes a match, before its action: its rule's number (the rank) and length.
void matched(int rule, int length);
// Counts one byte examined by the scanner; past the bound, ends the scan.
void examine();
// Ends the scan with flex's message.
[[noreturn]] void fatal(const char* message);

}  // namespace lolex_textbook

#define printf(...) fprintf(lolex_textbook::output, __VA_ARGS__)
#define YY_INPUT(buffer, result, room) (result) = lolex_textbook::read(buffer, static_cast<int>(room))
#define YY_USER_ACTION lolex_textbook::matched(yy_act, yyleng);
#define YY_FATAL_ERROR(message) lolex_textbook::fatal(message)
// The module's entry is not the textbook's main: its prompt is written by
// the caller, and the function stays unused.
#define main lolex_textbook_main
