// SPDX-License-Identifier: MIT
// The glue between flex's buffer and the reader: how the scanner's buffer
// is refilled, grown and allocated, and where a byte of it stands in the
// input. Included by the rule file after flex's own definitions, whose
// macros it sets; flex keeps the buffer's state in statics of the
// generated file, and the rule file's user section hands the glue a view
// of it (BufferView).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "io.hpp"
#include "refill.hpp"

// The size of the first buffer, and so of each read of a large input: 128
// KiB (flex's default is 16 KiB). Before each read the writer hands over
// what it holds, so larger reads make fewer reads and fewer writes. A test
// build starts smaller, to reach the growth with short inputs.
#ifndef LOLEX_FIRST_BUFFER
#define LOLEX_FIRST_BUFFER 131072
#endif
// The longest match: one that would outgrow it is refused. Test builds
// lower it, to reach the refusal.
#ifndef LOLEX_MAX_BUFFER
#define LOLEX_MAX_BUFFER (INT_MAX - 64)
#endif

namespace lolex {

// What the glue needs of flex's buffer, copied out of flex's state by the
// rule file (buffer_view()) and, after a refill, back into it: the glue
// never holds the address of flex's own variables, which stay the
// generated scanner's.
struct BufferView {
    char* start;     // the buffer (yy_ch_buf)
    int size;        // its size, without the two bytes of flex's end marks (yy_buf_size)
    int bytes;       // the bytes read into it (yy_n_chars)
    char* position;  // where the scan stands in it (yy_c_buf_p)
};

// Reads behind the pending text at `into` (see refill.hpp), growing the
// buffer `b` when it lacks the room, or pauses the scan at a token that
// nothing can lengthen; returns the bytes read, 0 for the end of input or
// a pause.
int refill(BufferView& b, char* into, Openers open);

// Whether the end of input that the scanner just met was a pause of
// refill(), after which the scan goes on; asked by yywrap().
bool resume_after_pause();

// The bytes of the buffer after `byte`, read but not yet scanned past it.
// The bytes in the buffer always end where the bytes read so far end: flex
// moves only the pending text, the last bytes read, to the front.
inline std::size_t buffered_after(BufferView b, const char* byte) {
    return static_cast<std::size_t>(b.start + b.bytes - byte);
}

// The offset in the input of a byte of the buffer.
inline std::uint64_t input_offset(BufferView b, const char* byte) { return bytes_read - buffered_after(b, byte); }

}  // namespace lolex

// ---- flex's macros --------------------------------------------------------

// refill_buffer() is the rule file's: it hands the view to refill().
#define YY_INPUT(into, result, max_size) ((result) = refill_buffer(into))
#define YY_READ_BUF_SIZE INT_MAX
#undef YY_BUF_SIZE
#define YY_BUF_SIZE LOLEX_FIRST_BUFFER
#define YY_FATAL_ERROR(message) lolex::fatal(message)

// flex ends each match with a NUL in its buffer, so that an action may read
// yytext as a C string, and puts the byte back before the next match. No
// action reads yytext that way (each takes the length of its match), so
// the match is left as it is: one store fewer for each match, and the
// actions keep yytext in a register (docs/performance.md). flex still saves
// the byte after the match and puts it back, the same byte.
#undef YY_DO_BEFORE_ACTION
#define YY_DO_BEFORE_ACTION \
    (yytext_ptr) = yy_bp; \
    yyleng = static_cast<int>(yy_cp - yy_bp); \
    (yy_hold_char) = *yy_cp; \
    (yy_c_buf_p) = yy_cp;

// A test build counts every byte that the scanner looks up in its tables.
#ifdef LOLEX_COUNT_EXAMINED
#undef YY_SC_TO_UI
#define YY_SC_TO_UI(c) (++lolex::examined_bytes, static_cast<YY_CHAR>(c))
#endif
