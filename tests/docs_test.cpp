// SPDX-License-Identifier: MIT
// The manual page and the README tell the truth: the manual formats without
// a warning, and the phrase tables of both are what the program prints.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <utility>

#include "run.hpp"

namespace lolex_test {
namespace {

using Table = std::vector<std::pair<std::string, std::string>>;

const std::string source_dir = LOLEX_SOURCE_DIR;
const std::string man_page = source_dir + "/man/lolex.1";

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

Result shell(const std::string& script, const std::string& arg) {
    Options how;
    how.binary = "/bin/sh";
    how.args = {"-c", script, "sh", arg};
    return run(how);
}

// Every phrase of a table, each on a line of its own, must be narrated as the
// description beside it.
void expect_program_agrees(const Table& table) {
    ASSERT_EQ(table.size(), 30u);
    std::string input, expected = "Enter String: \n";
    for (const auto& [phrase, description] : table) {
        input += phrase + "\n";
        expected += description + "\n";
    }
    EXPECT_EQ(run(input).out, expected);
}

TEST(ManPage, FormatsWithoutWarnings) {
    Result r = shell("groff -man -ww -z \"$1\"", man_page);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(ManPage, ShowsWithMan) {
    Result r = shell("MANWIDTH=80 man -l -P cat \"$1\"", man_page);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "PHRASES", "COMMENTS",
                                "EXIT STATUS", "DIAGNOSTICS", "EXAMPLES", "NOTES"})
        EXPECT_NE(r.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
}

TEST(ManPage, PhrasesAreWhatTheProgramPrints) {
    const auto lines = lines_of(man_page);
    Table table;
    bool in_phrases = false;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind(".SH", 0) == 0) in_phrases = lines[i] == ".SH PHRASES";
        if (in_phrases && lines[i].rfind(".B ", 0) == 0 && lines[i - 1].rfind(".TP", 0) == 0)
            table.emplace_back(lines[i].substr(3), lines[i + 1]);
    }
    expect_program_agrees(table);
}

TEST(ManPage, DiagnosticsListEveryMessage) {
    const std::string page = read_file(man_page);
    for (const char* message : {"input in flex scanner failed",
                                "fatal error \\- scanner input buffer overflow",
                                "out of dynamic memory in yy_create_buffer()",
                                "fatal error \\- standard output could not be written: "})
        EXPECT_NE(page.find(message), std::string::npos) << message;
}

// A row "| `PHRASE` | description |" whose phrase is capitals, spaces and
// question marks; nothing for any other line.
std::optional<std::pair<std::string, std::string>> phrase_row(const std::string& line) {
    const std::string open = "| `", middle = "` | ", close = " |";
    if (line.rfind(open, 0) != 0 || line.size() < open.size() + close.size()) return std::nullopt;
    if (line.compare(line.size() - close.size(), close.size(), close) != 0) return std::nullopt;
    const std::size_t split = line.find(middle);
    if (split == std::string::npos) return std::nullopt;
    std::string phrase = line.substr(open.size(), split - open.size());
    std::string description = line.substr(split + middle.size(),
                                          line.size() - close.size() - split - middle.size());
    if (phrase.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ ?") != std::string::npos) return std::nullopt;
    return std::make_pair(phrase, description);
}

TEST(Readme, PhraseTableIsWhatTheProgramPrints) {
    Table table;
    for (const std::string& line : lines_of(source_dir + "/README.md"))
        if (auto row = phrase_row(line)) table.push_back(*row);
    expect_program_agrees(table);
}

TEST(Readme, SampleSessionIsWhatTheProgramPrints) {
    const std::string command = "$ build/default/lolex < examples/hello.lol";
    std::string shown;
    bool in_session = false;
    for (const std::string& line : lines_of(source_dir + "/README.md")) {
        if (in_session && line.rfind("```", 0) == 0) break;
        if (in_session) shown += line + "\n";
        if (line == command) in_session = true;
    }
    ASSERT_TRUE(in_session) << "the README shows no session";
    EXPECT_EQ(run(read_file(source_dir + "/examples/hello.lol")).out, shown);
}

}  // namespace
}  // namespace lolex_test
