// SPDX-License-Identifier: MIT
#include "refill.hpp"

#include "rule_table.hpp"

#include <algorithm>
#include <cstring>

namespace lolex {

namespace {

// The bytes of `text` from `at` on, at most `size` of them. Unlike
// string_view::substr() it never throws, so that lolex needs nothing of the
// C++ library at run time.
std::string_view part(std::string_view text, std::size_t at, std::size_t size = std::string_view::npos) {
    at = std::min(at, text.size());
    return {text.data() + at, std::min(size, text.size() - at)};
}

bool is_letter(unsigned char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }
bool is_digit(unsigned char c) { return static_cast<unsigned char>(c - '0') < 10; }
bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

bool starts_with(std::string_view text, std::string_view head) { return part(text, 0, head.size()) == head; }
bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && part(text, text.size() - tail.size()) == tail;
}

// A byte that no rule starts with but the copying one.
bool is_copied(unsigned char c) { return !is_letter(c) && !is_digit(c) && !is_blank(c) && c != '\n'; }

template <typename Predicate> bool any_of(std::string_view text, Predicate p) {
    for (char c : text)
        if (p(static_cast<unsigned char>(c))) return true;
    return false;
}

template <typename Predicate> bool all_of(std::string_view text, Predicate p) {
    return !any_of(text, [&p](unsigned char c) { return !p(c); });
}

// A match in progress that starts with a letter and is at least this long is
// a word, a line comment or a block comment: every phrase, with the blank
// that it may take, is shorter.
constexpr std::size_t long_pending = 16;

// The keyword phrases, as the rule file's rows spell them (the build takes
// them from there), and what opens and ends a block comment.
using lolex_table::block_opener;
using lolex_table::block_terminators;
using lolex_table::phrases;

// Whether some phrase goes on from `text` ("I " into "I HAS A").
bool begins_a_phrase(std::string_view text) {
    for (const auto& phrase : phrases)
        if (phrase.text.size() > text.size() && starts_with(phrase.text, text)) return true;
    return false;
}

bool is_phrase(std::string_view text) {
    for (const auto& phrase : phrases)
        if (phrase.text == text) return true;
    return false;
}

// Whether `text` is a phrase that nothing read after it can lengthen: it
// holds a byte that is no letter (a space between its words, or its
// question mark), so that no letter after it can join it into a word, and
// no other phrase goes on from it.
bool phrase_complete_at_its_last_byte(std::string_view text) {
    if (all_of(text, is_letter) || begins_a_phrase(text)) return false;
    return is_phrase(text);
}

// A run of digits or of copied bytes: a line end or a blank after it ends it.
bool number_or_copied(std::string_view token) { return all_of(token, is_digit) || all_of(token, is_copied); }

// Whether `token`, and the blank after it in `pending` that its row took,
// are over: the blank has decided where a word, a number or a run of copied
// bytes ends, and nothing goes on from it, unless the word and a space
// begin a phrase or the word opens a comment.
bool decided_by_its_blank(std::string_view token, std::string_view pending) {
    if (token.empty()) return false;
    if (number_or_copied(token)) return true;
    return all_of(token, is_letter) && !starts_with(token, "BTW") && !starts_with(token, block_opener) &&
           !begins_a_phrase(pending);
}

// "TLDR" and a line break, whole within `text`.
bool terminator_in(std::string_view text) {
    for (std::string_view terminator : block_terminators)
        if (text.find(terminator) != std::string_view::npos) return true;
    return false;
}

bool ends_with_terminator(std::string_view text) {
    for (std::string_view terminator : block_terminators)
        if (ends_with(text, terminator)) return true;
    return false;
}

// The length of the longest terminator, "TLDR\r\n".
constexpr std::size_t longest_terminator() {
    std::size_t longest = 0;
    for (std::string_view terminator : block_terminators) longest = std::max(longest, terminator.size());
    return longest;
}

// A terminator within `fresh`, or one that begins in `pending` and ends in
// `fresh`.
bool terminator_reached(std::string_view pending, std::string_view fresh) {
    if (terminator_in(fresh)) return true;
    constexpr std::size_t edge = longest_terminator() - 1;  // "TLDR\r" before, "\n" after, at the most
    char joined[2 * edge];
    const std::string_view before = part(pending, pending.size() < edge ? 0 : pending.size() - edge);
    const std::string_view after = part(fresh, 0, edge);
    std::memcpy(joined, before.data(), before.size());
    std::memcpy(joined + before.size(), after.data(), after.size());
    return terminator_in(std::string_view(joined, before.size() + after.size()));
}

}  // namespace

bool hand_over(std::string_view pending, std::string_view fresh, bool input_ended, Openers open) {
    if (input_ended || pending.empty()) return true;
    const auto first = static_cast<unsigned char>(pending.front());
    const bool after_blank = is_blank(pending.back());
    // A run of digits, and the blank it may take: ends at any other byte.
    if (is_digit(first))
        return after_blank || any_of(fresh, [](unsigned char c) { return !is_digit(c); });
    // The match can only go on to the first terminator.
    if (open.block && starts_with(pending, block_opener)) return terminator_reached(pending, fresh);
    // The match goes on to the end of the line; a carriage return ends it,
    // whatever follows, unless a line feed follows.
    if (open.line && starts_with(pending, "BTW"))
        return pending.back() == '\r' || any_of(fresh, [](unsigned char c) { return c == '\r' || c == '\n'; });
    // A run of letters, and the blank it may take: ends at any other byte.
    if (is_letter(first) && pending.size() >= long_pending)
        return after_blank || any_of(fresh, [](unsigned char c) { return !is_letter(c); });
    // Anything else is short: rescanning it costs less than waiting would.
    return true;
}

bool complete_token(std::string_view pending) {
    // A line feed and the indentation after it, alone or after a number or a
    // run of copied bytes: whatever comes next starts a token of its own
    // (more blanks are dropped all the same).
    const std::size_t line_feed = pending.find_last_not_of(" \t");
    if (line_feed != std::string_view::npos && pending[line_feed] == '\n') {
        const std::string_view before = part(pending, 0, line_feed);
        if (number_or_copied(before)) return true;
    }
    // The token, without the one blank that its row may have taken.
    const bool blank = !pending.empty() && is_blank(static_cast<unsigned char>(pending.back()));
    const std::string_view token = part(pending, 0, pending.size() - (blank ? 1 : 0));
    // A phrase that ends at its last byte, alone or with its blank: the next
    // token starts right after it, and a blank after it would be dropped all
    // the same.
    if (!token.empty() && token.size() < long_pending && is_letter(static_cast<unsigned char>(token.front())) &&
        phrase_complete_at_its_last_byte(token))
        return true;
    if (blank && decided_by_its_blank(token, pending)) return true;
    if (!ends_with(pending, "\n")) return false;
    return starts_with(pending, "BTW")                          // a line comment
        || (starts_with(pending, block_opener) && ends_with_terminator(pending));
}

}  // namespace lolex
