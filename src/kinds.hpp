// SPDX-License-Identifier: MIT
// The kinds of report that the scanner's actions make, listed once: the
// actions of the rule file state theirs, the page's engine records them with
// each token, and the page's scripts take their names from this list (the
// build writes it out as a module, web/CMakeLists.txt).
#pragma once

// X(name, what the page calls it), in the order that numbers them.
#define LOLEX_KINDS(X)                    \
    X(dropped_blank, "dropped blank")     \
    X(line_comment, "line comment")       \
    X(block_comment, "block comment")     \
    X(keyword_phrase, "keyword phrase")   \
    X(exit_word, "exit")                  \
    X(word, "word")                       \
    X(number, "number")                   \
    X(copied_byte, "copied byte")

namespace lolex {

enum class Kind : int {
#define LOLEX_KIND_NAME(name, text) name,
    LOLEX_KINDS(LOLEX_KIND_NAME)
#undef LOLEX_KIND_NAME
};

inline constexpr const char* kind_names[] = {
#define LOLEX_KIND_TEXT(name, text) text,
    LOLEX_KINDS(LOLEX_KIND_TEXT)
#undef LOLEX_KIND_TEXT
};

// Says which kind of report the action that runs makes. The program keeps
// nothing of it, so the call costs nothing; the page's engine, which
// records every action (built with LOLEX_RECORD_KINDS, web/engine/), notes it.
// A match whose action says nothing (the row of blanks) is dropped blanks.
#ifdef LOLEX_RECORD_KINDS
void reports(Kind kind);
#else
inline void reports(Kind) {}
#endif

}  // namespace lolex
