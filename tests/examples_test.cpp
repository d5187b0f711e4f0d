// SPDX-License-Identifier: MIT
// Every program in examples/ is narrated exactly as the .out file beside it
// says, as a file and through a pipe, so the examples can never drift from
// the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "reference.hpp"
#include "run.hpp"

namespace lolex_test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> example_programs() {
    std::vector<fs::path> programs;
    for (const auto& entry : fs::directory_iterator(LOLEX_EXAMPLES_DIR))
        if (entry.path().extension() == ".lol") programs.push_back(entry.path());
    std::sort(programs.begin(), programs.end());
    return programs;
}

TEST(Examples, ThereAreExamples) {
    EXPECT_GE(example_programs().size(), 6u);
    EXPECT_TRUE(fs::exists(fs::path(LOLEX_EXAMPLES_DIR) / "hello.lol"));
}

TEST(Examples, EachIsNarratedAsItsOutFileSays) {
    for (const fs::path& program : example_programs()) {
        fs::path expected = program;
        expected.replace_extension(".out");
        ASSERT_TRUE(fs::exists(expected)) << expected;
        Options how;
        how.input = read_file(program.string());
        for (Stdin in : {Stdin::file, Stdin::pipe}) {
            how.in = in;
            Result r = run(how);
            EXPECT_EQ(r.out, read_file(expected.string())) << program << (in == Stdin::file ? " as a file" : " through a pipe");
            EXPECT_EQ(r.status, 0) << program;
        }
        EXPECT_EQ(reference::narrate(how.input), read_file(expected.string())) << program;
    }
}

}  // namespace
}  // namespace lolex_test
