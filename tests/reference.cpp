// SPDX-License-Identifier: MIT
#include "reference.hpp"

#include "rule_table.hpp"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "kinds.hpp"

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

// Where a terminator ("TLDR" followed by LF or by CR LF) that starts at
// `i` ends; none where none starts there.
std::size_t terminator_end_at(Text in, std::size_t i) {
    if (!starts(in, i, "TLDR")) return none;
    if (starts(in, i + 4, "\n")) return i + 5;
    if (starts(in, i + 4, "\r\n")) return i + 6;
    return none;
}

// Where the first terminator that starts at or after each position ends;
// none where no terminator follows.
std::vector<std::size_t> terminator_ends(Text in) {
    std::vector<std::size_t> end(in.size() + 1, none);
    for (std::size_t i = in.size(); i-- > 0;) {
        const std::size_t here = terminator_end_at(in, i);
        end[i] = here != none ? here : end[i + 1];
    }
    return end;
}

// "OBTW", then everything up to and including the first terminator.
std::size_t block_comment(Text in, std::size_t at, const std::vector<std::size_t>& terminator_end) {
    if (!starts(in, at, "OBTW")) return none;
    std::size_t end = terminator_end[at + 4];
    return end == none ? none : end - at;
}

// The keyword phrases and their descriptions, as the rule file's rows give
// them (the build writes them into rule_table.hpp).
using lolex_table::phrases;

// The rules of the table come in the order of the kinds of report they
// make, a phrase's in the order of the phrases above.
using Rule = lolex::Kind;

// The rank of a rule of the table: the phrases in the order above.
int rank_of(Rule rule, std::size_t phrase) {
    switch (rule) {
        case Rule::dropped_blank: return lolex_table::blank_rank;
        case Rule::line_comment: return lolex_table::line_comment_rank;
        case Rule::block_comment: return lolex_table::block_comment_rank;
        case Rule::keyword_phrase: return lolex_table::first_phrase_rank + static_cast<int>(phrase);
        case Rule::exit_word: return lolex_table::exit_rank;
        case Rule::word: return lolex_table::word_rank;
        case Rule::number: return lolex_table::number_rank;
        case Rule::copied_byte: return lolex_table::copy_rank;
    }
    return 0;
}

// Scans `in` as lolex does, calling `on(token, rule, description)` for each
// match; stops after `exit`.
template <typename On> void scan(Text in, On on) {
    const std::vector<std::size_t> terminator_end = terminator_ends(in);
    std::size_t at = 0;
    while (at < in.size()) {
        Rule best = Rule::copied_byte;
        std::size_t best_size = 1;  // the default rule matches any one byte
        std::size_t best_phrase = 0;
        auto offer = [&](Rule rule, std::size_t size, std::size_t phrase = 0) {
            // Rules are offered in rank order: only a longer match displaces.
            if (size != none && (size > best_size || (size == best_size && rule < best))) {
                best = rule;
                best_size = size;
                best_phrase = phrase;
            }
        };
        offer(Rule::dropped_blank, in[at] == ' ' || in[at] == '\t' ? 1 : none);
        offer(Rule::line_comment, line_comment(in, at));
        offer(Rule::block_comment, block_comment(in, at, terminator_end));
        for (std::size_t p = 0; p < phrases.size(); ++p)
            if (phrases[p].text[0] == in[at])
                offer(Rule::keyword_phrase, starts(in, at, phrases[p].text) ? phrases[p].text.size() : none, p);
        offer(Rule::exit_word, starts(in, at, "exit") ? 4 : none);
        offer(Rule::word, run_of(in, at, is_letter));
        offer(Rule::number, run_of(in, at, is_digit));

        on(Token{at, best_size, rank_of(best, best_phrase)}, best, phrases[best_phrase].description);
        if (best == Rule::exit_word) return;
        at += best_size;
    }
}

// Where the first terminator after `from` ends; none without one.
std::size_t first_terminator_end(Text in, std::size_t from) {
    for (std::size_t i = in.find("TLDR", from); i != Text::npos; i = in.find("TLDR", i + 1))
        if (const std::size_t end = terminator_end_at(in, i); end != none) return end;
    return none;
}

}  // namespace

std::string narrate(Text in) {
    std::string out = "Enter String: \n";
    scan(in, [&](const Token& t, Rule rule, Text description) {
        const Text match = in.substr(t.start, t.length);
        switch (rule) {
            case Rule::dropped_blank: break;
            case Rule::line_comment: out += "Single line comments "; out += match; break;
            case Rule::block_comment: out += "Multiple line comments "; out += match; break;
            case Rule::keyword_phrase: out += description; break;
            case Rule::exit_word: break;
            case Rule::word: out += "String Literals "; out += match; break;
            case Rule::number: out += "Number Literals "; out += match; break;
            case Rule::copied_byte: out += match; break;
        }
    });
    return out;
}

std::string Phrase::name() const {
    std::string letters;
    for (char c : text)
        if (c != '?') letters += c == ' ' ? '_' : c;
    return letters;
}

std::vector<Phrase> phrase_table() {
    std::vector<Phrase> all;
    for (const auto& [text, description] : phrases) all.push_back({text, description});
    return all;
}

std::vector<Token> tokens(Text in) {
    std::vector<Token> list;
    scan(in, [&](const Token& t, Rule, Text) { list.push_back(t); });
    return list;
}

// Each rule on its own, in rank order, without the table of terminators
// that the scan shares between positions.
std::vector<Candidate> candidates(Text in, std::size_t at) {
    std::vector<Candidate> list;
    auto add = [&](int rank, std::size_t length) {
        if (length != none) list.push_back({rank, length});
    };
    add(rank_of(Rule::dropped_blank, 0), in[at] == ' ' || in[at] == '\t' ? 1 : none);
    add(rank_of(Rule::line_comment, 0), line_comment(in, at));
    if (starts(in, at, "OBTW")) {
        const std::size_t end = first_terminator_end(in, at + 4);
        add(rank_of(Rule::block_comment, 0), end == none ? none : end - at);
    }
    for (std::size_t p = 0; p < phrases.size(); ++p)
        add(rank_of(Rule::keyword_phrase, p), starts(in, at, phrases[p].text) ? phrases[p].text.size() : none);
    add(rank_of(Rule::exit_word, 0), starts(in, at, "exit") ? 4 : none);
    add(rank_of(Rule::word, 0), run_of(in, at, is_letter));
    add(rank_of(Rule::number, 0), run_of(in, at, is_digit));
    add(rank_of(Rule::copied_byte, 0), 1);
    return list;
}

}  // namespace reference
