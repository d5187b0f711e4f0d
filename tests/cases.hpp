// SPDX-License-Identifier: MIT
// The table of end-to-end cases: exact input bytes, the exact bytes expected
// on standard output after the prompt line, and the exit status.
#pragma once

#include <string>
#include <vector>

namespace lolex_test {

struct Case {
    const char* name;      // what the case shows, as a test name
    std::string input;
    std::string output;    // after "Enter String: " and its line feed
    int status = 0;
};

std::vector<Case> basic_cases();
std::vector<Case> phrase_cases();
std::vector<Case> comment_cases();

// The word and number reports.
inline std::string W(const std::string& letters) { return "String Literals " + letters; }
inline std::string N(const std::string& digits) { return "Number Literals " + digits; }

}  // namespace lolex_test
