// SPDX-License-Identifier: MIT
// The table of cases, run through the built binary: each input once through
// a pipe and once as a regular file, whose reads come in other sizes.
#include <gtest/gtest.h>

#include "cases.hpp"
#include "reference.hpp"
#include "run.hpp"

namespace lolex_test {
namespace {

const std::string prompt = "Enter String: \n";

struct Param {
    Case c;
    Stdin in;
};

// Names the case in test logs, in place of a dump of its bytes.
void PrintTo(const Param& p, std::ostream* os) { *os << p.c.name; }

std::vector<Param> with_both_inputs(const std::vector<Case>& cases) {
    std::vector<Param> all;
    for (const Case& c : cases) {
        all.push_back({c, Stdin::pipe});
        all.push_back({c, Stdin::file});
    }
    return all;
}

std::string name_of(const testing::TestParamInfo<Param>& info) {
    return std::string(info.param.c.name) + (info.param.in == Stdin::pipe ? "_pipe" : "_file");
}

class Narration : public testing::TestWithParam<Param> {};

TEST_P(Narration, ExactBytesAndStatus) {
    const Case& c = GetParam().c;
    Options how;
    how.input = c.input;
    how.in = GetParam().in;
    Result r = run(how);
    EXPECT_EQ(r.out, prompt + c.output);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Basic, Narration, testing::ValuesIn(with_both_inputs(basic_cases())), name_of);
INSTANTIATE_TEST_SUITE_P(Phrases, Narration, testing::ValuesIn(with_both_inputs(phrase_cases())), name_of);
INSTANTIATE_TEST_SUITE_P(Comments, Narration, testing::ValuesIn(with_both_inputs(comment_cases())), name_of);

// The reference model used by the differential tests must itself agree with
// every hand-written expectation.
TEST(ReferenceModel, AgreesWithTheTable) {
    for (const auto& cases : {basic_cases(), phrase_cases(), comment_cases()})
        for (const Case& c : cases) EXPECT_EQ(reference::narrate(c.input), prompt + c.output) << c.name;
}

}  // namespace
}  // namespace lolex_test
