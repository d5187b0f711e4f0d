// SPDX-License-Identifier: MIT
// The real scanner against the reference model, on many generated inputs:
// random bytes mixed with phrases, parts of phrases, comment openers and
// terminators, blanks, CR, LF and NUL. Output and status must be identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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
// 64 bytes, so that it grows and refills at many more places; that build
// refuses a match of 64 KiB, so it takes only the inputs shorter than that.
void expect_same(Options how) {
    Result r = run(how);
    if (how.input.size() < 65536 - 2) {
        how.binary = LOLEX_SMALL_BUFFER_BINARY;
        Result small = run(how);
        ASSERT_EQ(small.out, r.out);
        ASSERT_EQ(small.status, r.status);
    }
    const std::string expected = reference::narrate(how.input);
    ASSERT_EQ(r.out, expected) << "input of " << how.input.size() << " bytes";
    ASSERT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
}

// Each series is cut into slices, each a test of its own with its own
// seed, so that CTest runs them side by side and each fits its time limit
// on a slow machine; together they make the whole series (one slice for
// the Windows build's tenth).
constexpr int slices = 10 / share;

// The inputs numbered from `first` to before `last` of a series: what
// input number i is, and how it is fed.
void expect_same_for(int seed, int first, int last, const std::function<Options(std::mt19937&, int)>& input) {
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
    for (int i = first; i < last; ++i) {
        const Options how = input(rng, i);
        SCOPED_TRACE(testing::Message() << "input #" << i);
        expect_same(how);
    }
}

// Slice `slice` of a series of `count` inputs.
void expect_same_in_slice(int seed, int count, int slice, const std::function<Options(std::mt19937&, int)>& input) {
    const int size = (count + slices - 1) / slices;
    expect_same_for(seed + slice, slice * size, std::min(count, (slice + 1) * size), input);
}

class Differential : public testing::TestWithParam<int> {};

TEST_P(Differential, ShortInputsThroughAPipe) {
    expect_same_in_slice(20261218, 1500 / share, GetParam(), [](std::mt19937& rng, int i) {
        Options how;
        how.input = generate(rng, 1 + i % 60, i % 25 == 0);
        return how;
    });
}

TEST_P(Differential, InputsFedInSmallPieces) {
    expect_same_in_slice(7, 60 / share, GetParam(), [](std::mt19937& rng, int i) {
        Options how;
        how.input = generate(rng, 300, false);
        how.chunk = 1 + static_cast<std::size_t>(i % 13);
        return how;
    });
}

TEST_P(Differential, InputsLongerThanTheBuffer) {
    expect_same_in_slice(99, 40 / share, GetParam(), [](std::mt19937& rng, int i) {
        Options how;
        how.input = generate(rng, 20000, false);
        how.in = i % 2 ? Stdin::file : Stdin::pipe;
        return how;
    });
}

INSTANTIATE_TEST_SUITE_P(Slice, Differential, testing::Range(0, slices));

}  // namespace
}  // namespace lolex_test
