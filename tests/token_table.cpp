// SPDX-License-Identifier: MIT
// Prints what the reference model says of every match, for each case of the
// table and each program in the folder given: one JSON line an input (its
// name, its bytes in hexadecimal, and its tokens, each [start, length, rank,
// [[rank, length] of every rule that matches at start, in rank order]]),
// for tests that run outside this build, such as the page's browser test.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cases.hpp"
#include "reference.hpp"

namespace {

void print(const std::string& name, const std::string& input) {
    std::printf("{\"name\": \"%s\", \"input\": \"", name.c_str());
    for (unsigned char c : input) std::printf("%02x", c);
    std::printf("\", \"tokens\": [");
    const char* comma = "";
    for (const reference::Token& t : reference::tokens(input)) {
        std::printf("%s[%zu, %zu, %d, [", comma, t.start, t.length, t.rank);
        const char* inner = "";
        for (const reference::Candidate& c : reference::candidates(input, t.start)) {
            std::printf("%s[%d, %zu]", inner, c.rank, c.length);
            inner = ", ";
        }
        std::printf("]]");
        comma = ", ";
    }
    std::printf("]}\n");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lolex_test;
    for (auto table : {basic_cases, phrase_cases, comment_cases})
        for (const Case& c : table()) print(c.name, c.input);
    if (argc > 1) {
        std::vector<std::filesystem::path> programs;
        for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
            if (entry.path().extension() == ".lol") programs.push_back(entry.path());
        std::sort(programs.begin(), programs.end());
        for (const auto& program : programs) {
            std::ifstream file(program, std::ios::binary);
            print(program.filename().string(), {std::istreambuf_iterator<char>(file), {}});
        }
    }
    return 0;
}
