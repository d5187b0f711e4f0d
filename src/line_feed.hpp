// SPDX-License-Identifier: MIT
// Where the line feed is in a match that took the end of its line.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lolex {

// A number or a copied run that ends its line is matched together with the
// line feed and the indentation after it, and printed through the line
// feed. This is the offset of that line feed: the first after text[0], in
// a text that has one and at least 17 bytes readable from its start (the
// scanner's buffer has them to spare). A copied run holds at most 16 bytes,
// so its line feed is among the 16 bytes after text[0], and so is that of a
// number of up to 15 digits: with SSE2 (every x86-64 processor) the 16 are
// compared with '\n' at once. A longer number, or another processor, looks
// a byte at a time.
inline int line_feed_after_first(const char* text) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 1));
    const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    if (__builtin_expect(found != 0, 1)) return 1 + __builtin_ctz(static_cast<unsigned>(found));
#endif
    int at = 1;
    while (text[at] != '\n') ++at;
    return at;
}

}  // namespace lolex
