// SPDX-License-Identifier: MIT
#include "console.hpp"

namespace lolex {

bool ConsoleLines::ends_input(std::string_view read) {
    constexpr char ctrl_z = '\x1a';
    if (read.empty()) return true;
    if (at_line_start_ && read.front() == ctrl_z) return true;
    at_line_start_ = read.back() == '\n';
    return false;
}

}  // namespace lolex
