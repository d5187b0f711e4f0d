// SPDX-License-Identifier: MIT
// Every rule of the teaching table (web/engine/rules.l) that matches at a position
// of the input, found by flex with REJECT; rules.cpp runs it.
#pragma once

#include "rule_table.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace lolex_rules {

constexpr int ranks = lolex_table::ranks;

// What the scanner found at one position. By rank (from 1; 0 unused).
struct Matches {
    std::array<std::int32_t, ranks + 1> matched{};  // the length that each rule matches, 0 for none
    std::array<std::int32_t, ranks + 1> tried{};    // how far a rule that failed got, where it says
    std::int32_t winner = 0;                        // the first rule that REJECT offered
    const char* first = nullptr;                    // the position, in the scanner's buffer
    const char* furthest = nullptr;                 // the last byte that the scanner looked at
};

// The states that REJECT may keep: one for each byte of the longest match.
extern int state_room;

// The actions. REJECT offers a rule once for each length that it matches,
// the longest first: that one is kept.
inline void matches(Matches* m, int rank, int length) {
    if (m->winner == 0) m->winner = rank;
    auto& kept = m->matched[static_cast<std::size_t>(rank)];
    if (kept == 0) kept = length;
}
inline void tries(Matches* m, int rank, int length) {
    auto& kept = m->tried[static_cast<std::size_t>(rank)];
    if (kept == 0) kept = length;
}
inline void examine(Matches* m, const char* byte) {
    if (byte > m->furthest) m->furthest = byte;
}

// Every rule that matches at `start` of `input` (start < input.size()).
Matches at(std::string_view input, std::size_t start);

}  // namespace lolex_rules
