// SPDX-License-Identifier: MIT
// A deliberately plain model of lolex, written straight from its rule table
// and used only by tests: at each position every rule is tried in rank order
// and the longest match wins, the earlier rule on a tie. No automaton, no
// buffers, no start conditions: nothing that the real scanner's speed-ups
// could share a fault with.
#pragma once

#include <string>
#include <string_view>

namespace reference {

// The bytes that lolex writes to standard output for `input`, prompt
// included. Its exit status is always 0.
std::string narrate(std::string_view input);

}  // namespace reference
