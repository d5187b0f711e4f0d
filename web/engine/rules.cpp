// SPDX-License-Identifier: MIT
// Runs the teaching table (rules.l) at one position of the input, and hands
// the page what it found.
#include "rules.hpp"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <vector>

// The generated scanner's interface (prefix "rules", reentrant).
using yyscan_t = void*;
struct yy_buffer_state;
int ruleslex_init_extra(lolex_rules::Matches* extra, yyscan_t* scanner);
int ruleslex(yyscan_t scanner);
int ruleslex_destroy(yyscan_t scanner);
yy_buffer_state* rules_scan_buffer(char* base, std::size_t size, yyscan_t scanner);

namespace lolex_rules {

int state_room = 0;

Matches at(std::string_view input, std::size_t start) {
    // The rest of the input, with the two NUL bytes that end a flex buffer;
    // NUL bytes of the input become the stand-in, which no rule names.
    const std::string_view rest = input.substr(start);
    std::vector<char> buffer(rest.size() + 2, '\0');
    std::replace_copy(rest.begin(), rest.end(), buffer.begin(), '\0', '\x01');
    Matches m;
    m.first = m.furthest = buffer.data();
    state_room = static_cast<int>(rest.size() + 2);
    yyscan_t scanner = nullptr;
    ruleslex_init_extra(&m, &scanner);
    rules_scan_buffer(buffer.data(), buffer.size(), scanner);
    ruleslex(scanner);
    ruleslex_destroy(scanner);
    return m;
}

}  // namespace lolex_rules

namespace {

// See lolex_rules_at().
std::array<std::int32_t, 3 + 2 * lolex_rules::ranks> answer;

// Where the last terminator of the input ends, if it ends after `from`: a
// block comment of a plain flex build runs on to it; -1 if none does.
std::int64_t last_terminator_end(std::string_view input, std::size_t from) {
    std::int64_t end = -1;
    for (std::string_view terminator : lolex_table::block_terminators) {
        const std::size_t at = input.rfind(terminator);
        if (at != std::string_view::npos && at + terminator.size() > from)
            end = std::max<std::int64_t>(end, static_cast<std::int64_t>(at + terminator.size()));
    }
    return end;
}

}  // namespace

extern "C" {

// The rules that match at `start` of the `size` bytes at `data`, as int32:
// the winner's rank; how many bytes from `start` the scanner looked at (one
// more than there are when it reached the end of the input); for a block
// comment, the length that a plain flex build's would have (-1: the same);
// then for each rank from 1 the length that each rule matches (0 for none), and
// for each rank from 1 how far each rule that tried and failed got (0 where
// the table says nothing).
EMSCRIPTEN_KEEPALIVE const std::int32_t* lolex_rules_at(const char* data, std::size_t size, std::size_t start) {
    const std::string_view input(data, size);
    const lolex_rules::Matches m = lolex_rules::at(input, start);
    answer[0] = m.winner;
    answer[1] = static_cast<std::int32_t>(m.furthest - m.first + 1);
    answer[2] = -1;
    if (m.winner == 3) {
        const std::int64_t end = last_terminator_end(input, start + static_cast<std::size_t>(m.matched[3]));
        if (end >= 0) answer[2] = static_cast<std::int32_t>(end - static_cast<std::int64_t>(start));
    }
    std::copy(m.matched.begin() + 1, m.matched.end(), answer.begin() + 3);
    std::copy(m.tried.begin() + 1, m.tried.end(), answer.begin() + 3 + lolex_rules::ranks);
    return answer.data();
}

}  // extern "C"
