// SPDX-License-Identifier: MIT
#include "cases.hpp"

using namespace std::string_literals;

namespace lolex_test {

std::vector<Case> basic_cases() {
    const std::string long_word(3 * 16384, 'q');
    return {
        {"empty_input_gives_only_the_prompt", "", ""},
        {"word_then_line_feed", "abc\n", W("abc") + "\n"},
        {"last_byte_not_a_line_feed", "abc", W("abc")},
        {"number_keeps_leading_zeros", "007\n", N("007") + "\n"},
        {"letters_then_digits_split", "x1\n", W("x") + N("1") + "\n"},
        {"digits_letters_digits", "1e5", N("1") + W("e") + N("5")},
        {"decimal_point_is_copied", "3.14", N("3") + "." + N("14")},
        {"minus_sign_is_copied", "-5", "-" + N("5")},
        {"blanks_dropped_reports_run_together", "a\tb c", W("a") + W("b") + W("c")},
        {"runs_of_blanks_dropped", "  a \t \t b  \n", W("a") + W("b") + "\n"},
        {"only_blanks_give_nothing", " \t  \t", ""},
        {"form_feed_and_vertical_tab_copied", "a\fb\vc", W("a") + "\f" + W("b") + "\v" + W("c")},
        {"carriage_return_kept_before_line_feed", "a\r\n", W("a") + "\r\n"},
        {"lone_carriage_return_copied", "a\rb", W("a") + "\r" + W("b")},
        // Ctrl-Z, the end of a text file to some Windows programs, is a byte
        // like any other, in a file or a pipe, at the start of a line too.
        {"ctrl_z_first_copied", "\x1a\r\nHAI", "\x1a\r\nProgram started"},
        {"ctrl_z_copied_and_scan_goes_on", "a\x1a" "b\r\n\x1a\r\nHAI\x1a", W("a") + "\x1a" + W("b") + "\r\n\x1a\r\nProgram started\x1a"},
        {"nul_byte_copied_and_scan_goes_on", "a\0b"s, W("a") + "\0"s + W("b")},
        {"nul_bytes_then_text", "\0\0 x\0"s, "\0\0"s + W("x") + "\0"s},
        {"utf8_letter_splits_the_word", "caf\xc3\xa9\n", W("caf") + "\xc3\xa9\n"},
        {"high_bytes_copied_unchanged", "\x80\xff\xfe" "a\x7f", "\x80\xff\xfe" + W("a") + "\x7f"},
        {"question_mark_alone_copied", "?", "?"},
        {"underscore_splits_words", "a_b", W("a") + "_" + W("b")},
        {"punctuation_run_copied", "x = (1, 2);\n", W("x") + "=(" + N("1") + "," + N("2") + ");\n"},
        {"quotes_copied_words_inside_reported", "\"Hi, you!\"\n", "\"" + W("Hi") + "," + W("you") + "!\"\n"},
        {"lowercase_keyword_is_a_word", "visible\n", W("visible") + "\n"},
        {"blank_lines_keep_their_line_feeds", "\n\n a\n\n", "\n\n" + W("a") + "\n\n"},
        {"long_word_is_one_report", long_word + "\n", W(long_word) + "\n"},
        {"long_number_is_one_report", std::string(70000, '7'), N(std::string(70000, '7'))},

        // Blanks after a token, and runs of blanks and copied bytes, are
        // matched several at a time: the narration must not show it.
        {"many_blanks_after_a_word", "a" + std::string(40, ' ') + "b\t\t\t \n", W("a") + W("b") + "\n"},
        {"many_blanks_after_a_phrase", "HAI" + std::string(33, '\t') + "HAI", "Program startedProgram started"},
        {"blank_run_then_phrase", std::string(17, ' ') + "GTFO", "BREAK statement"},
        {"long_run_of_copied_bytes", std::string(50, '.') + "x" + std::string(33, '\0'),
         std::string(50, '.') + W("x") + std::string(33, '\0')},
        {"copied_bytes_with_blanks_between", "( ) ;\t, !", "();,!"},
        {"sixteen_copied_bytes_then_line_feed", std::string(16, '=') + "\n  x\n", std::string(16, '=') + "\n" + W("x") + "\n"},
        // A number or copied run that ends its line is matched with the line
        // feed and the indentation after it; the line feed is printed, the
        // indentation dropped, however long the token.
        {"number_then_line_feed_and_indentation", "42\n\t\t x\n", N("42") + "\n" + W("x") + "\n"},
        {"sixteen_digits_then_line_feed", std::string(16, '9') + "\n" + std::string(16, ' ') + "x",
         N(std::string(16, '9')) + "\n" + W("x")},
        {"seventeen_digits_then_line_feed", std::string(17, '8') + "\n\t x", N(std::string(17, '8')) + "\n" + W("x")},
        {"long_number_then_line_feed", std::string(40, '7') + "\n" + std::string(20, ' ') + "x",
         N(std::string(40, '7')) + "\n" + W("x")},
        {"copied_byte_then_line_feed_and_indentation", "(\n" + std::string(17, '\t') + ")",
         "(\n)"},
        {"long_run_of_carriage_returns", std::string(40, '\r') + "\n", std::string(40, '\r') + "\n"},
        {"exit_after_many_blanks", std::string(20, ' ') + "exit" + std::string(20, ' ') + "HAI", ""},

        // The word "exit" ends the scan; nothing after it is read or copied.
        {"exit_ends_the_scan", "hello exit world\n", W("hello")},
        {"exit_at_the_very_start", "exit\nHAI\n", ""},
        {"exit_at_end_of_input", "a exit", W("a")},
        {"exit_before_a_digit", "exit5", ""},
        {"exit_after_a_number", "5exit", N("5")},
        {"exit_before_punctuation", "a\nexit;b", W("a") + "\n"},
        {"exit_after_a_nul", "\0exit"s, "\0"s},
        {"exits_is_a_word", "exits\n", W("exits") + "\n"},
        {"xexit_is_a_word", "xexit\n", W("xexit") + "\n"},
        {"capital_exit_is_a_word", "Exit EXIT\n", W("Exit") + W("EXIT") + "\n"},
        {"exitexit_is_a_word", "exitexit\n", W("exitexit") + "\n"},
        {"exit_after_line_break_in_crlf_text", "a\r\nexit\r\nb", W("a") + "\r\n"},
        // Quotes are not tokens, and "_" is not a letter: "exit" stands alone.
        {"exit_inside_a_string", "VISIBLE \"exit\" x\n", "Printing a variable to output\""},
        {"exit_after_an_underscore", "do_exit x\n", W("do") + "_"},
        {"exit_before_an_underscore", "exit_code x\n", ""},
    };
}

}  // namespace lolex_test
