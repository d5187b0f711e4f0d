// SPDX-License-Identifier: MIT
#include "generator.hpp"

#include "rule_table.hpp"

#include <vector>

namespace lolex_test {

namespace {

// The phrases of the rule file, then parts of phrases and the other pieces.
std::vector<std::string> with_phrases(std::vector<std::string> others) {
    std::vector<std::string> all;
    for (const auto& phrase : lolex_table::phrases) all.emplace_back(phrase.text);
    all.insert(all.end(), others.begin(), others.end());
    return all;
}

const std::vector<std::string> pieces = with_phrases({
    "I HAS", "I H", "SUM O", "IM OUTTA", "O RLY", "YA R", "BOTH", "WTF", "OMGW", "DIFF",
    "BTW", "OBTW", "TLDR", "TLD", "T", "B", "O", "I", "A", "x", "abc", "Zz",
    "0", "42", "007", " ", "  ", "\t", " \t ", "\n", "\r", "\r\n", "?", "??", "\"", ",", ".",
    std::string(1, '\0'), "\x80", "\xff", "\xc3\xa9", "%s", "_", "exi", "exits", "Exit",
});

}  // namespace

std::string generate(std::mt19937& rng, std::size_t pieces_wanted, bool with_exit) {
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255), coin(0, 9);
    std::string text;
    for (std::size_t i = 0; i < pieces_wanted; ++i) {
        if (coin(rng) == 0)
            text += static_cast<char>(byte(rng));
        else
            text += pieces[pick(rng)];
    }
    if (with_exit) text.insert(std::uniform_int_distribution<std::size_t>(0, text.size())(rng), " exit ");
    return text;
}

}  // namespace lolex_test
