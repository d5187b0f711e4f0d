// SPDX-License-Identifier: MIT
// Typing at a Windows console: a line that begins with Ctrl-Z (the byte
// 0x1A), then Enter, ends the input, as in other console programs. A Ctrl-Z
// anywhere else is an ordinary byte, and in a file or a pipe every 0x1A is.
#pragma once

#include <string_view>

namespace lolex {

class ConsoleLines {
public:
    // Whether this read from the console, the next after those already
    // seen, ends the input: whether it begins a line with Ctrl-Z. A console
    // hands over a line at a time, or a part of a line when the room for it
    // is short; a read begins a line when the read before it ended one.
    bool ends_input(std::string_view read);

private:
    bool at_line_start_ = true;
};

}  // namespace lolex
