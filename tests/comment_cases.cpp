// SPDX-License-Identifier: MIT
#include "cases.hpp"

using namespace std::string_literals;

namespace lolex_test {

namespace {
std::string line(const std::string& text) { return "Single line comments " + text; }
std::string block(const std::string& text) { return "Multiple line comments " + text; }

// 20,000 bytes: 0x01 and 63 letters, over and over.
std::string stand_ins_far_apart() {
    std::string text;
    while (text.size() < 20000) text += "\x01" + std::string(63, 'x');
    return text;
}

// A NUL, then more letters than the first read holds, then a byte 0x01.
const std::string nul_then_0x01_reads_later = "BTW \0"s + std::string(300000, 'x') + "\x01\n";
}  // namespace

std::vector<Case> comment_cases() {
    return {
        // Single-line comments run to their line feed, a CR before it included.
        {"line_comment_alone", "BTW\n", line("BTW\n")},
        {"line_comment_with_crlf", "BTW hi\r\n", line("BTW hi\r\n")},
        {"line_comment_ends_at_first_line_feed", "BTW a\nb\n", line("BTW a\n") + W("b") + "\n"},
        {"line_comment_after_a_phrase", "HAI BTW x\n", "Program started" + line("BTW x\n")},
        {"line_comment_after_a_number", "5BTW x\n", N("5") + line("BTW x\n")},
        {"line_comment_glued_to_letters", "BTWfoo\n", line("BTWfoo\n")},
        {"line_comment_holds_exit", "BTW exit\nHAI\n", line("BTW exit\n") + "Program started\n"},
        {"line_comment_percent_printed_as_is", "BTW 50%s %n\n", line("BTW 50%s %n\n")},
        {"line_comment_holds_block_opener", "BTW OBTW\nx TLDR\n", line("BTW OBTW\n") + W("x") + W("TLDR") + "\n"},
        {"line_comment_inside_a_word_is_not_seen", "XBTW x\n", W("XBTW") + W("x") + "\n"},
        {"line_comment_keeps_nul_bytes", "BTW x\0y\nHAI\n"s, line("BTW x\0y\n"s) + "Program started\n"},
        // A NUL first, then bytes 0x01 (the byte that stands in for NUL inside
        // the scanner) every 64 bytes, far past the NUL, in the same comment.
        {"line_comment_keeps_0x01_bytes_after_a_nul", "BTW \0"s + stand_ins_far_apart() + "\n",
         line("BTW \0"s + stand_ins_far_apart() + "\n")},
        // The same, the 0x01 reads after the NUL: its mark covers only the
        // bytes read with it.
        {"line_comment_keeps_0x01_reads_after_a_nul", nul_then_0x01_reads_later, line(nul_then_0x01_reads_later)},
        {"line_comment_keeps_high_bytes", "BTW caf\xc3\xa9\n", line("BTW caf\xc3\xa9\n")},

        // A single-line comment cut short falls back to words.
        {"line_comment_at_end_of_input", "BTW hi", W("BTW") + W("hi")},
        {"line_comment_glued_at_end_of_input", "BTWfoo", W("BTWfoo")},
        {"line_comment_broken_by_lone_cr", "BTW hi\rx\n", W("BTW") + W("hi") + "\r" + W("x") + "\n"},
        {"line_comment_cr_at_end_of_input", "BTW a\r", W("BTW") + W("a") + "\r"},
        {"line_comment_after_lone_cr_works_again", "BTW a\rBTW b\n",
         W("BTW") + W("a") + "\r" + line("BTW b\n")},
        {"line_comments_cut_by_end_of_input", "BTW a BTW b", W("BTW") + W("a") + W("BTW") + W("b")},
        {"line_comment_cr_then_crlf", "BTW a\r\r\n", W("BTW") + W("a") + "\r\r\n"},

        // Multi-line comments end at the first terminator after the opener.
        {"block_comment_one_line", "OBTW a TLDR\n", block("OBTW a TLDR\n")},
        {"block_comment_ends_at_first_terminator", "OBTW a TLDR\nb TLDR\nc\n",
         block("OBTW a TLDR\n") + W("b") + W("TLDR") + "\n" + W("c") + "\n"},
        {"code_between_two_block_comments_is_narrated",
         "OBTW a TLDR\nVISIBLE x\nOBTW b TLDR\n",
         block("OBTW a TLDR\n") + "Printing a variable to output" + W("x") + "\n" +
             block("OBTW b TLDR\n")},
        {"block_comment_over_lines_with_crlf_terminator", "OBTW\r\nnote\r\nTLDR\r\nHAI\r\n",
         block("OBTW\r\nnote\r\nTLDR\r\n") + "Program started\r\n"},
        {"block_comment_empty_body", "OBTWTLDR\n", block("OBTWTLDR\n")},
        {"block_comment_glued_to_letters", "OBTWX some text TLDR\n", block("OBTWX some text TLDR\n")},
        {"block_terminator_inside_a_word", "OBTW x\nxTLDR\n", block("OBTW x\nxTLDR\n")},
        {"block_comment_holds_exit_and_phrases", "OBTW exit HAI\nI HAS A TLDR\nb",
         block("OBTW exit HAI\nI HAS A TLDR\n") + W("b")},
        {"block_comment_holds_line_comment", "OBTW BTW x\nTLDR\n", block("OBTW BTW x\nTLDR\n")},
        {"block_comment_nested_opener_is_body", "OBTW a OBTW b TLDR\nc TLDR\n",
         block("OBTW a OBTW b TLDR\n") + W("c") + W("TLDR") + "\n"},
        {"block_terminator_needs_a_line_break", "OBTW a TLDR b TLDRx TLDR\r\n",
         block("OBTW a TLDR b TLDRx TLDR\r\n")},
        {"block_tldr_cr_without_lf_is_body", "OBTW a TLDR\rTLDR\n", block("OBTW a TLDR\rTLDR\n")},
        {"block_tldr_cr_then_terminator_ends_it", "OBTW a TLDR\rTLDR\nHAI x TLDR\n",
         block("OBTW a TLDR\rTLDR\n") + "Program started" + W("x") + W("TLDR") + "\n"},
        {"block_tldr_cr_cr_lf_is_body", "OBTW a TLDR\r\r\nb TLDR\n", block("OBTW a TLDR\r\r\nb TLDR\n")},
        {"block_tldr_twice_in_a_row", "OBTW a TLDRTLDR\n", block("OBTW a TLDRTLDR\n")},
        {"block_comment_keeps_nul_bytes", "OBTW x\0y TLDR\nz"s, block("OBTW x\0y TLDR\n"s) + W("z")},
        {"block_comment_inside_a_word_is_not_seen", "XOBTW a TLDR\n", W("XOBTW") + W("a") + W("TLDR") + "\n"},
        {"block_comment_after_punctuation", "(OBTW a TLDR\n", "(" + block("OBTW a TLDR\n")},

        // An opener with no terminator after it falls back to words.
        {"block_opener_without_terminator", "OBTW hello\n", W("OBTW") + W("hello") + "\n"},
        {"block_opener_alone_at_end_of_input", "OBTW", W("OBTW")},
        {"block_terminator_followed_by_space", "OBTW x TLDR \n", W("OBTW") + W("x") + W("TLDR") + "\n"},
        {"block_terminator_at_end_of_input", "OBTW x TLDR", W("OBTW") + W("x") + W("TLDR")},
        {"block_opener_glued_without_terminator", "OBTWfoo bar\n", W("OBTWfoo") + W("bar") + "\n"},
        {"block_comment_then_unclosed_opener", "OBTW a TLDR\nOBTW b\n",
         block("OBTW a TLDR\n") + W("OBTW") + W("b") + "\n"},
        {"unclosed_openers_then_line_comment", "OBTW a\nOBTW b\nBTW c\n",
         W("OBTW") + W("a") + "\n" + W("OBTW") + W("b") + "\n" + line("BTW c\n")},
        {"unclosed_opener_holding_line_comment", "OBTW BTW x\n", W("OBTW") + line("BTW x\n")},

        // Both kinds cut short, in one text.
        {"block_comment_passes_a_lone_cr", "BTW x OBTW y\rz TLDR\nBTW k\n",
         W("BTW") + W("x") + block("OBTW y\rz TLDR\n") + line("BTW k\n")},
        {"lone_cr_then_unclosed_opener", "BTW a\rOBTW b\n",
         W("BTW") + W("a") + "\r" + W("OBTW") + W("b") + "\n"},
        {"unclosed_line_and_block_comments", "OBTW a BTW b",
         W("OBTW") + W("a") + W("BTW") + W("b")},
    };
}

}  // namespace lolex_test
