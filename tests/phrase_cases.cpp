// SPDX-License-Identifier: MIT
#include "cases.hpp"

#include "rule_table.hpp"

namespace lolex_test {

namespace {

// The phrases of the rule file, or their descriptions, each on a line.
std::string phrase_lines(std::string_view lolex_table::Phrase::*part) {
    std::string lines;
    for (const auto& phrase : lolex_table::phrases) (lines += phrase.*part) += "\n";
    return lines;
}

}  // namespace

std::vector<Case> phrase_cases() {
    return {
        // Every phrase of the table once, each on its own line.
        {"every_phrase_prints_its_description", phrase_lines(&lolex_table::Phrase::text),
         phrase_lines(&lolex_table::Phrase::description)},
        {"declaration_line", "I HAS A x ITZ 5\n",
         "Declare a Variable" + W("x") + "Assign some value to the variable" + N("5") + "\n"},

        // Only the capitals of the table match.
        {"lowercase_phrase_is_a_word", "hai Hai hAI\n", W("hai") + W("Hai") + W("hAI") + "\n"},
        {"lowercase_phrase_of_two_words", "sum of\n", W("sum") + W("of") + "\n"},

        // Exactly one space between the words of a phrase.
        {"tab_inside_phrase_breaks_it", "I\tHAS A\n", W("I") + W("HAS") + W("A") + "\n"},
        {"two_spaces_inside_phrase_break_it", "I  HAS A\n", W("I") + W("HAS") + W("A") + "\n"},
        {"line_feed_inside_phrase_breaks_it", "SUM\nOF\n", W("SUM") + "\n" + W("OF") + "\n"},
        {"two_spaces_before_last_word", "I HAS  A\n", W("I") + W("HAS") + W("A") + "\n"},

        // A phrase cut short falls back to the words it holds.
        {"unfinished_phrase_backs_up", "I HAS B\n", W("I") + W("HAS") + W("B") + "\n"},
        {"phrase_cut_by_end_of_input", "I HAS", W("I") + W("HAS")},
        {"phrase_cut_after_space_at_end", "I HAS ", W("I") + W("HAS")},
        {"o_rly_without_question_mark", "O RLY\n", W("O") + W("RLY") + "\n"},
        {"wtf_without_question_mark", "WTF\n", W("WTF") + "\n"},
        {"sum_o_is_two_words", "SUM O\n", W("SUM") + W("O") + "\n"},
        {"im_outta_cut_short", "IM OUTTA Y", W("IM") + W("OUTTA") + W("Y")},
        {"partial_phrase_then_a_phrase", "I HAI\n", W("I") + "Program started\n"},
        {"partial_phrase_then_digits", "BOTH SA5", W("BOTH") + W("SA") + N("5")},
        {"partial_phrase_then_nul", std::string("NO WA\0I", 7), W("NO") + W("WA") + std::string(1, '\0') + W("I")},

        // A one-word phrase ending in a letter joins a following letter.
        {"letter_after_phrase_makes_a_word", "HAIKU NOTHING OMGWTFBBQ\n",
         W("HAIKU") + W("NOTHING") + W("OMGWTFBBQ") + "\n"},
        {"digit_after_phrase_leaves_it", "HAI2\n", "Program started" + N("2") + "\n"},
        {"phrase_at_end_of_input", "KTHXBYE", "program Ended"},
        {"phrase_before_punctuation", "GTFO;", "BREAK statement;"},
        {"phrase_before_crlf", "OIC\r\n", "Condition Ending\r\n"},
        {"not_then_line_feed", "NOT\n", "NOT operator\n"},

        // Phrases of several words, and those ending in "?", end at their last byte.
        {"letter_after_several_words_starts_a_token", "I HAS AN\n", "Declare a Variable" + W("N") + "\n"},
        {"sum_ofx", "SUM OFX\n", "Sum of two Operations" + W("X") + "\n"},
        {"two_phrases_run_together", "SUM OFSUM OF\n", "Sum of two OperationsSum of two Operations\n"},
        {"question_mark_after_o_rly", "O RLY??\n", "Start IF condition?\n"},
        {"ya_rly_question_mark_copied", "YA RLY?\n", "Start IF yes?\n"},
        {"diff_off", "DIFF OFF\n", "Difference of two Operations" + W("F") + "\n"},
        {"space_before_question_mark", "O RLY ?\n", W("O") + W("RLY") + "?\n"},
        {"wtf_space_question_mark", "WTF ?\n", W("WTF") + "?\n"},
        {"phrase_then_word_then_phrase", "BOTH SAEM x AN 1, O RLY?\n",
         "Both the operaters are same" + W("x") + W("AN") + N("1") + ",Start IF condition\n"},

        // "OMGWTF" is the longer match.
        {"omgwtf_then_question_mark", "OMGWTF?\n", "DEFAULT case in switch case?\n"},
        {"omg_space_wtf", "OMG WTF?\n", "CASE inside switch caseStart SWITCH CASE\n"},
        {"omgw_and_omgwt_are_words", "OMGW OMGWT\n", W("OMGW") + W("OMGWT") + "\n"},

        // Phrases start only where a token starts.
        {"phrase_inside_a_word_is_not_seen", "XHAI\n", W("XHAI") + "\n"},
        {"phrase_after_a_number", "2HAI\n", N("2") + "Program started\n"},
        {"phrase_after_punctuation", "_HAI\n", "_Program started\n"},
        {"phrase_after_a_complete_phrase", "O RLY?HAI\n", "Start IF conditionProgram started\n"},
        {"phrase_after_nul", std::string("\0GTFO", 5), std::string(1, '\0') + "BREAK statement"},
    };
}

}  // namespace lolex_test
