// SPDX-License-Identifier: MIT
// Typing at a Windows console: which read ends the input. Each case is the
// reads that the console hands over, one after another, and the first one
// that ends the input (none: -1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console.hpp"

namespace lolex_test {
namespace {

struct Typing {
    const char* name;
    std::vector<std::string> reads;
    int ends_at;
};

void PrintTo(const Typing& t, std::ostream* os) { *os << t.name; }

std::vector<Typing> typings() {
    return {
        {"ctrl_z_then_enter", {"\x1a\r\n"}, 0},
        {"ctrl_z_alone", {"\x1a"}, 0},
        {"ctrl_z_with_text_after_it", {"\x1a" "HAI\r\n"}, 0},
        {"after_lines", {"HAI\r\n", "VISIBLE x\r\n", "\x1a\r\n"}, 2},
        {"after_an_empty_line", {"\r\n", "\x1a\r\n"}, 1},
        {"line_feed_line_ends", {"HAI\n", "\x1a\n"}, 1},
        {"nothing_read", {""}, 0},
        {"lines_without_ctrl_z", {"HAI\r\n", "KTHXBYE\r\n"}, -1},
        {"ctrl_z_inside_a_line", {"HAI\x1a\r\n", "a \x1a\r\n"}, -1},
        {"ctrl_z_ending_a_line", {"HAI\x1a", "\r\n"}, -1},
        // A line longer than the room comes in parts; a part that starts
        // with Ctrl-Z does not start a line.
        {"ctrl_z_in_a_later_part_of_a_line", {"HAI", "\x1a\r\n", "x\r\n"}, -1},
        {"ctrl_z_after_a_line_in_parts", {"HA", "I\r\n", "\x1a\r\n"}, 2},
        {"carriage_return_alone_does_not_end_a_line", {"HAI\r", "\x1a\r\n"}, -1},
    };
}

class Console : public testing::TestWithParam<Typing> {};

TEST_P(Console, EndsTheInputAtALineThatBeginsWithCtrlZ) {
    lolex::ConsoleLines console;
    int ended = -1;
    const std::vector<std::string>& reads = GetParam().reads;
    for (std::size_t i = 0; i < reads.size() && ended < 0; ++i)
        if (console.ends_input(reads[i])) ended = static_cast<int>(i);
    EXPECT_EQ(ended, GetParam().ends_at);
}

INSTANTIATE_TEST_SUITE_P(Typing, Console, testing::ValuesIn(typings()),
                         [](const testing::TestParamInfo<Typing>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lolex_test
