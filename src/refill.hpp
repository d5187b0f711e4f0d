// SPDX-License-Identifier: MIT
// When the scanner gets the bytes that a refill reads.
//
// The scanner asks for input when it reaches the end of the bytes read so
// far, in the middle of a match (the pending text) or between two. After the
// refill it scans the pending text again from its first byte. Handing every
// read back at once would rescan a long pending comment after every line
// that a terminal delivers; waiting for more bytes than a read gives would
// stall a program that writes a line and waits for its narration. So a
// refill reads behind the pending text, and hands the bytes over only when
// they could end the pending match, or when the input has ended. These
// functions make that decision from plain bytes; the rule file holds only
// the glue to flex's buffer.
#pragma once

#include <cstddef>
#include <string_view>

namespace lolex {

// Which comment openers can still open a comment at this point of the scan.
// After an opener that cannot close, the scanner stops looking for one of
// that form for a while; a "BTW" or "OBTW" then starts a plain word.
struct Openers {
    bool line = true;   // "BTW" ... line feed
    bool block = true;  // "OBTW" ... "TLDR" and a line break
};

// Whether the bytes just read (`fresh`), behind the pending text of a match
// in progress (`pending`, from the start of the match to the end of the
// bytes read before `fresh`), go back to the scanner now. True when the
// input has ended, when `fresh` could end the match, or when the pending
// text is too short for a rescan to matter. `fresh` is empty only when the
// input has ended.
bool hand_over(std::string_view pending, std::string_view fresh, bool input_ended, Openers open);

// Whether the pending text is a whole token that nothing read after it can
// lengthen or change: a line feed and the indentation after it (alone, or
// after a number or a run of copied bytes), a line comment, a block comment
// through its terminator, or a phrase complete at its last byte (one of
// several words, or one that ends in "?"), alone or with the blank that its
// row takes. The scanner may then act on it before it waits for more input,
// so that a line is narrated as soon as it has come in, and such a phrase
// as soon as its last byte has. A one-word phrase that ends in a letter, a
// word and a number wait for the byte that decides where they end; with a
// blank that decided it, they are complete too (but a word and a space that
// may go on into a phrase, "I " or "SUM ", are not).
bool complete_token(std::string_view pending);

// The bytes that the scanner has scanned again after refills (the pending
// texts handed back to it), counted so that tests can check that they stay
// in proportion to the input.
inline std::size_t rescanned_bytes = 0;

// The bytes that the scanner looked up in its tables, rescans included:
// counted in a test build only (LOLEX_COUNT_EXAMINED).
inline std::size_t examined_bytes = 0;

}  // namespace lolex
