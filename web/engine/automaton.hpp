// SPDX-License-Identifier: MIT
// The automaton that flex builds from a rule table (full tables with
// equivalence classes, flex -Cfe), and the walk that its scanner makes
// through it from one position: one transition for each byte, the last
// accepting state remembered, until no transition is left or the input
// ends; then back to that state, whose rule wins.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace lolex_automaton {

// A generated scanner's tables, as flex writes them: state s reading a
// byte of class c goes to next[s * width + c], and jams where that is 0 or
// less; classes[byte] is the byte's class; accept[s] the number of the rule
// that state s accepts (the rule's rank), or 0.
struct Tables {
    int states = 0;  // the rows: flex's empty row 0, then one a state
    int width = 0;
    int ranks = 0;  // the highest rank; flex numbers its end of buffer beyond it
    std::vector<std::int32_t> next;
    std::vector<std::int32_t> classes;
    std::vector<std::int32_t> accept;
};

// The tables of the teaching table's automaton (generated from rules.l by
// automaton.cmake).
Tables automaton_tables();
// The textbook build's (generated from textbook.l).
Tables textbook_automaton_tables();

// Where every walk begins: flex's first start state.
constexpr int start_state = 1;

// A NUL byte of the input is read as the teaching table reads it: as this
// stand-in, which no rule names. flex itself gives a NUL that is not the end
// of its buffer the class of such a byte.
constexpr unsigned char stand_in = 0x01;

struct Walk {
    std::vector<std::int16_t> states;  // the state entered after each byte read
    std::int64_t stop = 0;             // where it stopped: the byte with no transition, or the end
    bool jammed = false;               // false: it reached the end of the input
    std::int32_t stop_state = 0;       // the state it was in there
    std::int32_t last_state = 0;       // the last accepting state (0: none)
    std::int64_t last_end = 0;         // where the match of that state ends
    std::int32_t rank = 0;             // the rule that state accepts
};

// The walk from `start` of `input` (start < input.size()).
Walk walk(const Tables& tables, std::string_view input, std::size_t start);

}  // namespace lolex_automaton
