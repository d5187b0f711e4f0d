// SPDX-License-Identifier: MIT
// Prints the table of end-to-end cases as JSON, one case a line (name,
// input and expected output in hexadecimal, exit status), for tests that
// run outside this build, such as the page's browser test.
#include <cstdio>
#include <string>

#include "cases.hpp"

namespace {

void print_hex(const std::string& bytes) {
    for (unsigned char c : bytes) std::printf("%02x", c);
}

}  // namespace

int main() {
    using namespace lolex_test;
    for (auto table : {basic_cases, phrase_cases, comment_cases}) {
        for (const Case& c : table()) {
            std::printf("{\"name\": \"%s\", \"input\": \"", c.name);
            print_hex(c.input);
            std::printf("\", \"output\": \"");
            print_hex(c.output);
            std::printf("\", \"status\": %d}\n", c.status);
        }
    }
    return 0;
}
