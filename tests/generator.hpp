// SPDX-License-Identifier: MIT
// Generated inputs for the differential tests: random bytes mixed with
// phrases, parts of phrases, comment openers and terminators, blanks, CR,
// LF and NUL, the pieces where the scanner's rules meet.
#pragma once

#include <random>
#include <string>

namespace lolex_test {

// `pieces_wanted` pieces, one in ten a random byte; with `with_exit`, the
// word exit somewhere among them.
std::string generate(std::mt19937& rng, std::size_t pieces_wanted, bool with_exit);

}  // namespace lolex_test
