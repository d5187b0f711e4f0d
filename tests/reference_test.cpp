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

// Every rule that matches, with its own length, where several do. The ranks
// are named, so that a row added to the rule file moves them all.
int phrase(std::string_view text) {
    for (std::size_t i = 0; i < lolex_table::phrases.size(); ++i)
        if (lolex_table::phrases[i].text == text) return lolex_table::first_phrase_rank + static_cast<int>(i);
    ADD_FAILURE() << "no phrase " << text;
    return 0;
}

TEST(ReferenceCandidates, ListsEveryRuleWithItsLength) {
    using List = std::vector<reference::Candidate>;
    using namespace std::string_literals;
    constexpr int line = lolex_table::line_comment_rank, block = lolex_table::block_comment_rank;
    constexpr int blank = lolex_table::blank_rank, exit_word = lolex_table::exit_rank;
    constexpr int word = lolex_table::word_rank, number = lolex_table::number_rank, copied = lolex_table::copy_rank;
    struct Row { std::string input; std::size_t at; List expected; };
    const Row rows[] = {
        {" ", 0, {{blank, 1}, {copied, 1}}},
        {"HAIKU", 0, {{phrase("HAI"), 3}, {word, 5}, {copied, 1}}},
        {"OMGWTF x", 0, {{phrase("OMG"), 3}, {phrase("OMGWTF"), 6}, {word, 6}, {copied, 1}}},
        {"I HAS A", 0, {{phrase("I HAS A"), 7}, {word, 1}, {copied, 1}}},
        {"exits", 0, {{exit_word, 4}, {word, 5}, {copied, 1}}},
        {"BTWx\n", 0, {{line, 5}, {word, 4}, {copied, 1}}},
        {"OBTW a TLDR\nb TLDR\n", 0, {{block, 12}, {word, 4}, {copied, 1}}},
        {"OBTW a TLDR \n", 0, {{word, 4}, {copied, 1}}},
        {"x 12;", 2, {{number, 2}, {copied, 1}}},
        {"\0BTW\n"s, 0, {{copied, 1}}},
    };
    for (const Row& r : rows) EXPECT_EQ(reference::candidates(r.input, r.at), r.expected) << r.input;
}

}  // namespace
}  // namespace lolex_test
