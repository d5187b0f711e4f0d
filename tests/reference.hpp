// SPDX-License-Identifier: MIT
// A deliberately plain model of lolex, written straight from its rule table
// and used only by tests: at each position every rule is tried in rank order
// and the longest match wins, the earlier rule on a tie. No automaton, no
// buffers, no start conditions: nothing that the real scanner's speed-ups
// could share a fault with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

// The bytes that lolex writes to standard output for `input`, prompt
// included. Its exit status is always 0.
std::string narrate(std::string_view input);

// The ranks of the README's table, as rule_table.hpp (written from the rule
// file) names them: the blank rule, the line comment, the block comment, the
// phrases in the order of the phrase table, exit, the word rule, the number
// rule and the copied byte.

// One match of the scan: `length` bytes from `start`, by the rule `rank`.
struct Token {
    std::size_t start;
    std::size_t length;
    int rank;
};

// The matches that narrate() makes, in order; the last is `exit` (4 bytes)
// when that ends the scan.
std::vector<Token> tokens(std::string_view input);

// A rule that matches at a position, and the length that it matches there.
struct Candidate {
    int rank;
    std::size_t length;
    bool operator==(const Candidate& other) const { return rank == other.rank && length == other.length; }
};

// Every rule that matches at `position` (< input.size()), in rank order.
std::vector<Candidate> candidates(std::string_view input, std::size_t position);

// A keyword phrase of the table, with the description that it prints.
struct Phrase {
    std::string_view text;
    std::string_view description;
    // A phrase of several words, or one that ends in "?": no byte after it
    // can lengthen it, where a letter after "HAI" makes the word "HAIK".
    bool complete_at_its_last_byte() const { return text.find_first_of(" ?") != std::string_view::npos; }
    // The phrase in a test's name: its letters, with an underscore for a space.
    std::string name() const;
};

// The phrases, in rank order.
std::vector<Phrase> phrase_table();

}  // namespace reference
