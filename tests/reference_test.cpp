// SPDX-License-Identifier: MIT
// The reference model's list of every rule that matches at a position
// against its own scan: at each token, the rule that the scan took is the
// longest of the list, the first listed between equal lengths; the list is
// in rank order and ends with the copied byte, which matches anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "cases.hpp"
#include "generator.hpp"
#include "reference.hpp"
#include "rule_table.hpp"
#include "run.hpp"

namespace lolex_test {
namespace {

void expect_winners_agree(const std::string& input) {
    const std::vector<reference::Token> all = reference::tokens(input);
    std::size_t at = 0;
    for (const reference::Token& t : all) {
        ASSERT_EQ(t.start, at) << "the tokens follow one another";
        const std::vector<reference::Candidate> list = reference::candidates(input, t.start);
        ASSERT_FALSE(list.empty());
        reference::Candidate best = list.front();
        for (std::size_t i = 1; i < list.size(); ++i) {
            ASSERT_LT(list[i - 1].rank, list[i].rank) << "in rank order, at " << t.start;
            if (list[i].length > best.length) best = list[i];
        }
        EXPECT_EQ(list.back(), (reference::Candidate{lolex_table::copy_rank, 1})) << "at " << t.start;
        EXPECT_EQ(best, (reference::Candidate{t.rank, t.length})) << "the winner at " << t.start;
        at += t.length;
    }
    if (all.empty() || all.back().rank != lolex_table::exit_rank) {
        EXPECT_EQ(at, input.size()) << "the tokens cover the input";
    }
}

TEST(ReferenceCandidates, WinnerIsTheRuleTheScanTookInEveryCase) {
    for (auto table : {basic_cases, phrase_cases, comment_cases})
        for (const Case& c : table()) {
            SCOPED_TRACE(c.name);
            expect_winners_agree(c.input);
        }
}

TEST(ReferenceCandidates, WinnerIsTheRuleTheScanTookInEveryExample) {
    for (const auto& entry : std::filesystem::directory_iterator(LOLEX_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".lol") continue;
        SCOPED_TRACE(entry.path().string());
        expect_winners_agree(read_file(entry.path().string()));
    }
}

TEST(ReferenceCandidates, WinnerIsTheRuleTheScanTookInGeneratedInputs) {
    std::mt19937 rng(20261219);
    for (int i = 0; i < 2000; ++i) {
        SCOPED_TRACE(testing::Message() << "input #" << i);
        expect_winners_agree(generate(rng, 1 + i % 40, i % 10 == 0));
    }
}

// Every rule that matches, with its own length, where several do.
TEST(ReferenceCandidates, ListsEveryRuleWithItsLength) {
    using List = std::vector<reference::Candidate>;
    using namespace std::string_literals;
    struct Row { std::string input; std::size_t at; List expected; };
    const Row rows[] = {
        {" ", 0, {{1, 1}, {37, 1}}},
        {"HAIKU", 0, {{4, 3}, {35, 5}, {37, 1}}},
        {"OMGWTF x", 0, {{30, 3}, {31, 6}, {35, 6}, {37, 1}}},
        {"I HAS A", 0, {{8, 7}, {35, 1}, {37, 1}}},
        {"exits", 0, {{34, 4}, {35, 5}, {37, 1}}},
        {"BTWx\n", 0, {{2, 5}, {35, 4}, {37, 1}}},
        {"OBTW a TLDR\nb TLDR\n", 0, {{3, 12}, {35, 4}, {37, 1}}},
        {"OBTW a TLDR \n", 0, {{35, 4}, {37, 1}}},
        {"x 12;", 2, {{36, 2}, {37, 1}}},
        {"\0BTW\n"s, 0, {{37, 1}}},
    };
    for (const Row& r : rows) EXPECT_EQ(reference::candidates(r.input, r.at), r.expected) << r.input;
}

}  // namespace
}  // namespace lolex_test
