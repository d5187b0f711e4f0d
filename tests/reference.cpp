// SPDX-License-Identifier: MIT
#include "reference.hpp"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace reference {

namespace {

using Text = std::string_view;
constexpr std::size_t none = static_cast<std::size_t>(-1);

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t run_of(Text in, std::size_t at, bool (*member)(char)) {
    std::size_t n = 0;
    while (at + n < in.size() && member(in[at + n])) ++n;
    return n == 0 ? none : n;
}

bool starts(Text in, std::size_t at, Text what) { return in.substr(at, what.size()) == what; }

// "BTW", any bytes but CR and LF, at most one CR, one LF.
std::size_t line_comment(Text in, std::size_t at) {
    if (!starts(in, at, "BTW")) return none;
    std::size_t i = at + 3;
    while (i < in.size() && in[i] != '\r' && in[i] != '\n') ++i;
    if (starts(in, i, "\n")) return i + 1 - at;
    if (starts(in, i, "\r\n")) return i + 2 - at;
    return none;
}

// Where the first terminator ("TLDR" followed by LF or by CR LF) that
// starts at or after each position ends; none where no terminator follows.
std::vector<std::size_t> terminator_ends(Text in) {
    std::vector<std::size_t> end(in.size() + 1, none);
    for (std::size_t i = in.size(); i-- > 0;) {
        end[i] = end[i + 1];
        if (!starts(in, i, "TLDR")) continue;
        if (starts(in, i + 4, "\n")) end[i] = i + 5;
        if (starts(in, i + 4, "\r\n")) end[i] = i + 6;
    }
    return end;
}

// "OBTW", then everything up to and including the first terminator.
std::size_t block_comment(Text in, std::size_t at, const std::vector<std::size_t>& terminator_end) {
    if (!starts(in, at, "OBTW")) return none;
    std::size_t end = terminator_end[at + 4];
    return end == none ? none : end - at;
}

const std::array<std::pair<Text, Text>, 30> phrases = {{
    {"HAI", "Program started"},
    {"KTHXBYE", "program Ended"},
    {"VISIBLE", "Printing a variable to output"},
    {"GIMMEH", "Take an input from the user"},
    {"I HAS A", "Declare a Variable"},
    {"ITZ", "Assign some value to the variable"},
    {"SUM OF", "Sum of two Operations"},
    {"DIFF OF", "Difference of two Operations"},
    {"PRODUKT OF", "Product of two Operations"},
    {"QUOSHUNT OF", "Division of two Operations"},
    {"MOD OF", "Modulo of two Operations"},
    {"BIGGR OF", "Larger of two Operations"},
    {"SMALLR OF", "Smaller of two Operations"},
    {"BOTH SAEM", "Both the operaters are same"},
    {"DIFFRNT", "Both the operaters are not same"},
    {"IM OUTTA YR", "Ending a Loop"},
    {"IM IN YR", "Starting a Loop"},
    {"BOTH OF", "AND operator"},
    {"EITHER OF", "OR operator"},
    {"WON OF", "XOR operator"},
    {"NOT", "NOT operator"},
    {"O RLY?", "Start IF condition"},
    {"YA RLY", "Start IF yes"},
    {"NO WAI", "Start IF not"},
    {"MEBBE", "Start IF maybe"},
    {"WTF?", "Start SWITCH CASE"},
    {"OMG", "CASE inside switch case"},
    {"OMGWTF", "DEFAULT case in switch case"},
    {"GTFO", "BREAK statement"},
    {"OIC", "Condition Ending"},
}};

enum class Rule { blank, line_comment, block_comment, phrase, exit, word, number, echo };

}  // namespace

std::string narrate(Text in) {
    std::string out = "Enter String: \n";
    const std::vector<std::size_t> terminator_end = terminator_ends(in);
    std::size_t at = 0;
    while (at < in.size()) {
        Rule best = Rule::echo;
        std::size_t best_size = 1;  // the default rule matches any one byte
        Text description;
        auto offer = [&](Rule rule, std::size_t size, Text what = {}) {
            // Rules are offered in rank order: only a longer match displaces.
            if (size != none && (size > best_size || (size == best_size && rule < best))) {
                best = rule;
                best_size = size;
                description = what;
            }
        };
        offer(Rule::blank, in[at] == ' ' || in[at] == '\t' ? 1 : none);
        offer(Rule::line_comment, line_comment(in, at));
        offer(Rule::block_comment, block_comment(in, at, terminator_end));
        for (const auto& [phrase, what] : phrases)
            if (phrase[0] == in[at])
                offer(Rule::phrase, starts(in, at, phrase) ? phrase.size() : none, what);
        offer(Rule::exit, starts(in, at, "exit") ? 4 : none);
        offer(Rule::word, run_of(in, at, is_letter));
        offer(Rule::number, run_of(in, at, is_digit));

        Text match = in.substr(at, best_size);
        switch (best) {
            case Rule::blank: break;
            case Rule::line_comment: out += "Single line comments "; out += match; break;
            case Rule::block_comment: out += "Multiple line comments "; out += match; break;
            case Rule::phrase: out += description; break;
            case Rule::exit: return out;
            case Rule::word: out += "String Literals "; out += match; break;
            case Rule::number: out += "Number Literals "; out += match; break;
            case Rule::echo: out += match; break;
        }
        at += best_size;
    }
    return out;
}

}  // namespace reference
