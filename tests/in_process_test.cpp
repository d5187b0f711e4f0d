// SPDX-License-Identifier: MIT
// The real scanner against the reference model in one process, fast enough
// for a hundred thousand generated inputs: each is scanned from memory with
// the buffer starting at 64 bytes and reads of 1 to 61 bytes, so that growth,
// refills and line-end pauses fall everywhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "generator.hpp"
#include "harness.hpp"
#include "reference.hpp"

namespace lolex_test {
namespace {

// The bytes of `text` as C escapes, to show a failing input.
std::string escaped(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            shown += static_cast<char>(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            shown += code;
        }
    }
    return shown;
}

TEST(InProcess, GeneratedInputsMatchTheReferenceModel) {
    std::mt19937 rng(1218);
    for (int i = 0; i < 100000; ++i) {
        const std::string input = generate(rng, 1 + i % (i % 10 == 0 ? 400 : 40), i % 40 == 0);
        const std::size_t read_size = 1 + static_cast<std::size_t>(i) % 61;
        const std::string expected = reference::narrate(input);
        if (harness::scan(input, read_size) != expected) {
            FAIL() << "input #" << i << " in reads of " << read_size << ": \"" << escaped(input) << "\"";
        }
    }
}

}  // namespace
}  // namespace lolex_test
