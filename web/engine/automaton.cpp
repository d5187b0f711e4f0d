// SPDX-License-Identifier: MIT
// The walk through a rule table's automaton (automaton.hpp), and the
// module's interface to the tables and the walk.
#include "automaton.hpp"

#include <emscripten/emscripten.h>

#include <array>

namespace lolex_automaton {

Walk walk(const Tables& t, std::string_view input, std::size_t start) {
    Walk w;
    std::int32_t state = start_state;
    std::size_t at = start;
    for (; at < input.size(); ++at) {
        const auto byte = static_cast<unsigned char>(input[at]);
        const std::int32_t c = t.classes[byte == 0 ? stand_in : byte];
        const std::int32_t next = t.next[static_cast<std::size_t>(state) * static_cast<std::size_t>(t.width) +
                                         static_cast<std::size_t>(c)];
        if (next <= 0) {
            w.jammed = true;
            break;
        }
        state = next;
        w.states.push_back(static_cast<std::int16_t>(state));
        const std::int32_t rule = t.accept[static_cast<std::size_t>(state)];
        if (rule > 0 && rule <= t.ranks) {
            w.last_state = state;
            w.last_end = static_cast<std::int64_t>(at + 1);
            w.rank = rule;
        }
    }
    w.stop = static_cast<std::int64_t>(at);
    w.stop_state = state;
    return w;
}

}  // namespace lolex_automaton

namespace {

using lolex_automaton::Tables;

// Build 0 is the teaching table's automaton, 1 the textbook build's.
const Tables& tables(int build) {
    static const Tables teaching = lolex_automaton::automaton_tables();
    static const Tables textbook = lolex_automaton::textbook_automaton_tables();
    return build == 1 ? textbook : teaching;
}

// See lolex_automaton_tables().
std::array<std::int32_t, 8> about;
// See lolex_automaton_walk().
std::array<std::int32_t, 8> walked;
lolex_automaton::Walk last_walk;

std::int32_t address(const void* p) { return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

extern "C" {

// The automaton of a build (0: the teaching table's, 1: the textbook
// build's), as int32: the rows of `next` (flex's empty row 0, then one a
// state), the width of a row (the classes, class 0 included), the start
// state, the highest rank, and where next (rows * width), classes (256)
// and accept (one a row) stand, all int32.
EMSCRIPTEN_KEEPALIVE const std::int32_t* lolex_automaton_tables(int build) {
    const Tables& t = tables(build);
    about = {t.states, t.width, lolex_automaton::start_state, t.ranks,
             address(t.next.data()), address(t.classes.data()), address(t.accept.data()), 0};
    return about.data();
}

// The walk of a build's automaton from `start` of the `size` bytes at
// `data`, as int32: the bytes read with a transition (steps), where it
// stopped, 1 if it jammed there (0: the end of the input), the state it
// was in there, the last accepting state, where its match ends, its rank,
// and where the steps' states stand (int16, one a step).
EMSCRIPTEN_KEEPALIVE const std::int32_t* lolex_automaton_walk(int build, const char* data, std::size_t size,
                                                              std::size_t start) {
    last_walk = lolex_automaton::walk(tables(build), std::string_view(data, size), start);
    const auto& w = last_walk;
    walked = {static_cast<std::int32_t>(w.states.size()), static_cast<std::int32_t>(w.stop), w.jammed ? 1 : 0,
              w.stop_state, w.last_state, static_cast<std::int32_t>(w.last_end), w.rank, address(w.states.data())};
    return walked.data();
}

}  // extern "C"
