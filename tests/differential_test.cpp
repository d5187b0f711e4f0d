// SPDX-License-Identifier: MIT
// The real scanner against the reference model, on many generated inputs:
// random bytes mixed with phrases, parts of phrases, comment openers and
// terminators, blanks, CR, LF and NUL. Output and status must be identical.
#include <gtest/gtest.h>

#include "generator.hpp"
#include "reference.hpp"
#include "run.hpp"

namespace lolex_test {
namespace {

// A run costs some 80 ms under wine against 1 ms on Linux: the Windows
// build, tested under wine, takes the first tenth of each series.
#ifdef _WIN32
constexpr int share = 10;
#else
constexpr int share = 1;
#endif

// Each input runs through lolex and through a build whose buffer starts at
// 64 bytes, so that it grows and refills at many more places.
void expect_same(Options how) {
    Result r = run(how);
    how.binary = LOLEX_SMALL_BUFFER_BINARY;
    Result small = run(how);
    ASSERT_EQ(small.out, r.out);
    ASSERT_EQ(small.status, r.status);
    const std::string expected = reference::narrate(how.input);
    ASSERT_EQ(r.out, expected) << "input of " << how.input.size() << " bytes";
    ASSERT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
}

TEST(Differential, ShortInputsThroughAPipe) {
    std::mt19937 rng(20261218);
    for (int i = 0; i < 1500 / share; ++i) {
        Options how;
        how.input = generate(rng, 1 + i % 60, i % 25 == 0);
        SCOPED_TRACE(testing::Message() << "input #" << i);
        expect_same(how);
    }
}

TEST(Differential, InputsFedInSmallPieces) {
    std::mt19937 rng(7);
    for (int i = 0; i < 60 / share; ++i) {
        Options how;
        how.input = generate(rng, 300, false);
        how.chunk = 1 + static_cast<std::size_t>(i % 13);
        SCOPED_TRACE(testing::Message() << "input #" << i << ", pieces of " << how.chunk);
        expect_same(how);
    }
}

TEST(Differential, InputsLongerThanTheBuffer) {
    std::mt19937 rng(99);
    for (int i = 0; i < 40 / share; ++i) {
        Options how;
        how.input = generate(rng, 20000, false);
        how.in = i % 2 ? Stdin::file : Stdin::pipe;
        SCOPED_TRACE(testing::Message() << "input #" << i);
        expect_same(how);
    }
}

}  // namespace
}  // namespace lolex_test
