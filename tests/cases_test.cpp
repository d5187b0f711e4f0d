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

// "exit" ends the scan; from a file, what follows the word stays unread for
// whoever reads standard input next, as with `{ lolex; cat; } < file`.
struct Rest {
    const char* name;
    std::string input;
    std::string narration;  // after the prompt line
    std::string rest;       // what the next reader gets
};

std::vector<Rest> rest_cases() {
    const std::string program = [] {
        std::string text;
        for (int i = 0; i < 5000; ++i) text += "VISIBLE x" + std::to_string(i) + "\n";
        return text;
    }();
    std::string narrated_program;
    for (int i = 0; i < 5000; ++i) narrated_program += "Printing a variable to output" + W("x") + N(std::to_string(i)) + "\n";
    return {
        {"after_a_phrase", "HAI exit REST\n", "Program started", " REST\n"},
        {"at_the_end", "exit", "", ""},
        {"before_a_line_feed", "exit\n", "", "\n"},
        {"after_a_comment", "BTW exit\nexit5x", "Single line comments BTW exit\n", "5x"},
        {"after_a_crlf_line", "HAI\r\nexit\r\n\x1a rest", "Program started\r\n", "\r\n\x1a rest"},
        {"deep_in_a_long_file", program + "exit " + program, narrated_program, " " + program},
    };
}

#ifndef _WIN32
TEST(Exit, LeavesTheRestOfAFileToTheNextReader) {
    for (const Rest& c : rest_cases()) {
        Options how;
        how.binary = "/bin/sh";
        how.args = {"-c", "\"$0\" && printf '|' && exec cat", binary_path()};
        how.input = c.input;
        how.in = Stdin::file;
        Result r = run(how);
        EXPECT_TRUE(r.out == prompt + c.narration + "|" + c.rest) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}
#endif

// The same, seen from the file: its offset is left just past the word.
TEST(Exit, LeavesTheFileOffsetJustPastTheWord) {
    for (const Rest& c : rest_cases()) {
        Options how;
        how.input = c.input;
        how.in = Stdin::file;
        Result r = run(how);
        EXPECT_TRUE(r.out == prompt + c.narration) << c.name;
        EXPECT_TRUE(r.rest == c.rest) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

// The reference model used by the differential tests must itself agree with
// every hand-written expectation.
TEST(ReferenceModel, AgreesWithTheTable) {
    for (const auto& cases : {basic_cases(), phrase_cases(), comment_cases()})
        for (const Case& c : cases) EXPECT_EQ(reference::narrate(c.input), prompt + c.output) << c.name;
}

}  // namespace
}  // namespace lolex_test
