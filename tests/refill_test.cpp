// SPDX-License-Identifier: MIT
// When a refill hands the bytes it read back to the scanner: a table of
// pending texts, bytes read behind them and the expected decision.
#include <gtest/gtest.h>

#include <string>

#include "reference.hpp"
#include "refill.hpp"

namespace lolex_test {
namespace {

using namespace std::string_literals;

constexpr lolex::Openers both{true, true};
constexpr lolex::Openers no_line{false, true};
constexpr lolex::Openers no_block{true, false};

struct Decision {
    const char* name;
    std::string pending;
    std::string fresh;
    bool ended;
    lolex::Openers open;
    bool hand_over;
};

void PrintTo(const Decision& d, std::ostream* os) { *os << d.name; }

const std::string long_word(20, 'w');
const std::string long_number(20, '7');

std::vector<Decision> decisions() {
    return {
        // The start of a match, the end of input, and short pending texts.
        {"nothing_pending", "", "HAI", false, both, true},
        {"end_of_input", "OBTW x", "", true, both, true},
        {"end_of_input_behind_a_word", long_word, "", true, both, true},
        {"short_phrase_cut", "I HAS", "A", false, both, true},
        {"short_word", "HA", "IKU", false, both, true},
        {"punctuation", "((", ")", false, both, true},
        {"carriage_return", "\r", "x", false, both, true},

        // A run of letters ends at the first byte that is not a letter.
        {"word_goes_on", long_word, "www", false, both, false},
        {"word_ends_at_blank", long_word, "ww w", false, both, true},
        {"word_ends_at_line_feed", long_word, "\n", false, both, true},
        {"word_ends_at_nul", long_word, "w\0"s, false, both, true},
        {"word_ends_at_high_byte", long_word, "\xc3\xa9", false, both, true},
        {"word_ends_at_digit", long_word, "5", false, both, true},
        {"word_that_took_its_blank", long_word + " ", "x", false, both, true},

        // A run of digits ends at the first byte that is not a digit.
        {"number_goes_on", "1", "234", false, both, false},
        {"long_number_goes_on", long_number, "0", false, both, false},
        {"number_ends_at_letter", long_number, "00e", false, both, true},
        {"number_that_took_its_blank", "12\t", "3", false, both, true},

        // A line comment ends at a line feed or a carriage return.
        {"line_comment_goes_on", "BTW ", "some text", false, both, false},
        {"line_comment_opener_alone", "BTW", "foo bar", false, both, false},
        {"line_comment_ends_at_line_feed", "BTW x", "yz\nHAI", false, both, true},
        {"line_comment_ends_at_carriage_return", "BTW x", "y\r", false, both, true},
        {"line_comment_after_carriage_return", "BTW x\r", "y", false, both, true},
        {"line_comment_ignores_terminators", "BTW x", " TLDR ", false, both, false},
        // After an unclosed line comment "BTW" starts a word.
        {"btw_word_ends_at_blank", "BTW" + long_word, " x", false, no_line, true},
        {"btw_word_goes_on", "BTW" + long_word, "ww", false, no_line, false},
        {"btw_short_word", "BTW ", "x", false, no_line, true},

        // A block comment ends at "TLDR" and a line break, which may straddle
        // two reads.
        {"block_goes_on", "OBTW\nbody", " more\n lines\n", false, both, false},
        {"block_ends_at_terminator", "OBTW\nbody", "\nTLDR\nHAI", false, both, true},
        {"block_ends_at_crlf_terminator", "OBTW\nbody", " xTLDR\r\n", false, both, true},
        {"block_tldr_then_blank", "OBTW\nbody", " TLDR \n", false, both, false},
        {"block_tldr_then_lone_cr", "OBTW\nbody", " TLDR\rx\n", false, both, false},
        {"block_tldr_at_end_of_read", "OBTW\nbody", " TLDR", false, both, false},
        {"block_straddle_after_t", "OBTW x T", "LDR\n", false, both, true},
        {"block_straddle_after_t_crlf", "OBTW x T", "LDR\r\n", false, both, true},
        {"block_straddle_after_tld", "OBTW x TLD", "R\n", false, both, true},
        {"block_straddle_before_lf", "OBTW x TLDR", "\n", false, both, true},
        {"block_straddle_before_crlf", "OBTW x TLDR", "\r\n", false, both, true},
        {"block_straddle_inside_crlf", "OBTW x TLDR\r", "\nHAI", false, both, true},
        {"block_straddle_cr_then_other", "OBTW x TLDR\r", "x", false, both, false},
        {"block_ignores_line_breaks", "OBTW", "\r\n\n\r", false, both, false},
        {"block_opener_alone", "OBTW", "TLDR\n", false, both, true},
        // After an unclosed block comment "OBTW" starts a word.
        {"obtw_word_ends_at_blank", "OBTW" + long_word, " TLDR", false, no_block, true},
        {"obtw_word_goes_on", "OBTW" + long_word, "w", false, no_block, false},
        // Line comments closed do not change what a block comment is.
        {"block_with_line_comments_closed", "OBTW x", "y\n", false, no_line, false},
    };
}

class HandOver : public testing::TestWithParam<Decision> {};

TEST_P(HandOver, Decides) {
    const Decision& d = GetParam();
    EXPECT_EQ(lolex::hand_over(d.pending, d.fresh, d.ended, d.open), d.hand_over);
}

INSTANTIATE_TEST_SUITE_P(Refill, HandOver, testing::ValuesIn(decisions()),
                         [](const testing::TestParamInfo<Decision>& info) { return std::string(info.param.name); });

// Tokens that nothing read after them can lengthen, and texts that may go on.
TEST(CompleteToken, OnlyWhatNothingCanLengthen) {
    const std::vector<std::pair<std::string, bool>> texts = {
        {"\n", true}, {"\n\t\t", true}, {"\n \t ", true}, {"42\n", true}, {"007\n\t", true},
        {"\"\n", true}, {"!?\n  ", true}, {"\r\n", true}, {"BTW x\n", true}, {"BTW x\r\n", true}, {"BTW\n", true},
        {"OBTW a TLDR\n", true}, {"OBTW a TLDR\r\n", true}, {"OBTWTLDR\n", true},
        {"", false}, {"HAI", false}, {"BTW x", false}, {"BTW x\r", false}, {"OBTW a\n", false},
        {"OBTW a TLDR", false}, {"OBTW a TLDR\r", false}, {"12", false},
        {"OBTW\n", false}, {"OBTW\n\t", false}, {"OBTW 1\n", false},
        // A phrase that ends at its last byte, alone or with the blank that
        // its row takes; and texts that a byte may still lengthen or change:
        // a one-word phrase, a word, a phrase cut short.
        {"O RLY?", true}, {"O RLY? ", true}, {"O RLY?\t", true}, {"WTF?", true}, {"I HAS A", true},
        {"I HAS A ", true}, {"IM OUTTA YR", true}, {"QUOSHUNT OF\t", true}, {"YA RLY", true},
        {"OMG", false}, {"OMGWTF", false}, {"KTHXBYE", false}, {"x", false}, {"RLY", false}, {"I", false},
        {"I HAS", false}, {"I HAS ", false}, {"O RLY", false}, {"WTF", false}, {"SUM O", false},
        {"IM OUTTA Y", false}, {"IM IN", false}, {"YA RL", false}, {"NO WA", false},
        // A word, a number or a copied run and the blank that decided where
        // it ends; but a word and a space that may go on into a phrase, and
        // the openers of comments, are not over.
        {"HAI ", true}, {"OMG\t", true}, {"abc ", true}, {"I\t", true}, {"exit ", true}, {"12\t", true},
        {"12 ", true}, {"!? ", true}, {"I ", false}, {"SUM ", false}, {"IM OUTTA ", false}, {"O ", false},
        {"BTW ", false}, {"BTWx\t", false}, {"OBTW ", false}, {" ", false}, {"  ", false},
    };
    for (const auto& [text, complete] : texts) EXPECT_EQ(lolex::complete_token(text), complete) << text;
}

// Every phrase of the table: alone, complete exactly when no byte after it
// can lengthen it; with the blank that its row takes, always.
TEST(CompleteToken, EveryPhraseThatEndsAtItsLastByte) {
    for (const reference::Phrase& phrase : reference::phrase_table()) {
        const std::string text(phrase.text);
        EXPECT_EQ(lolex::complete_token(text), phrase.complete_at_its_last_byte()) << '"' << text << '"';
        for (const std::string& pending : {text + " ", text + "\t"})
            EXPECT_TRUE(lolex::complete_token(pending)) << '"' << pending << '"';
        EXPECT_FALSE(lolex::complete_token(text + "  ")) << "two blanks after \"" << text << '"';
    }
}

}  // namespace
}  // namespace lolex_test
